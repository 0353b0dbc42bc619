/*
 * Paints the printer from filled shapes and thin lines, back to front, so each later shape covers
 * part of an earlier one. The caller's device context is saved first and restored last, and each
 * brush and pen lives only as long as the shapes it draws.
 */
#include "win32/printer_picture.h"

#include "ui/printer_colours.h"

namespace pwc {
namespace {

constexpr COLORREF Colour(Rgb rgb) {
  return RGB(rgb.red, rgb.green, rgb.blue);
}

// Fill and one-pixel edge for the shapes that follow; no edge when edge is fill.
class Pen {
 public:
  Pen(HDC dc, COLORREF fill, COLORREF edge)
      : dc_(dc),
        brush_(CreateSolidBrush(fill)),
        pen_(CreatePen(PS_SOLID, 1, edge)),
        oldBrush_(SelectObject(dc, brush_)),
        oldPen_(SelectObject(dc, pen_)) {}
  ~Pen() {
    // The old objects go back first, since GDI must not delete a brush or pen still selected into
    // a device context.
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldPen_);
    DeleteObject(brush_);
    DeleteObject(pen_);
  }
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;

 private:
  HDC dc_;
  HBRUSH brush_;
  HPEN pen_;
  HGDIOBJ oldBrush_;
  HGDIOBJ oldPen_;
};

void Line(HDC dc, int x, int y, int toX, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, y, nullptr);
  // LineTo leaves out its end point, so a line from 11 to 21 stops short of 21.
  LineTo(dc, toX, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// On a 32-pixel grid stretched over the box: a sheet fed in at the back, the body, the power
// light, the printed sheet.
void DrawPrinterPicture(HDC dc, const RECT& box, bool attached) {
  const PrinterColours& c = attached ? kAttachedPrinter : kMissingPrinter;
  const int saved = SaveDC(dc);
  // Comes before the extents, which the default mapping mode would ignore. With a box 64 pixels
  // wide, grid column 9 then falls 18 pixels right of box.left.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 32, 32, nullptr);
  SetViewportExtEx(dc, box.right - box.left, box.bottom - box.top, nullptr);
  SetViewportOrgEx(dc, box.left, box.top, nullptr);
  const int x = 0;
  const int y = 0;
  {
    Pen pen(dc, Colour(c.sheet), Colour(c.sheetEdge));
    Rectangle(dc, x + 9, y + 2, x + 23, y + 14);
  }
  Line(dc, x + 11, y + 5, x + 21, Colour(c.lines));
  Line(dc, x + 11, y + 8, x + 18, Colour(c.lines));
  {
    // Hides the fed sheet from row 11 down, so it seems to enter the body.
    Pen pen(dc, Colour(c.body), Colour(c.bodyEdge));
    RoundRect(dc, x + 2, y + 11, x + 30, y + 25, 5, 5);
  }
  {
    Pen pen(dc, Colour(c.highlight), Colour(c.highlight));
    RoundRect(dc, x + 4, y + 13, x + 28, y + 16, 3, 3);
  }
  {
    Pen pen(dc, Colour(c.light), Colour(c.lightEdge));
    Ellipse(dc, x + 23, y + 17, x + 27, y + 21);
  }
  {
    Pen pen(dc, Colour(c.slot), Colour(c.slot));
    Rectangle(dc, x + 6, y + 20, x + 26, y + 23);
  }
  {
    // Starts at row 21, one below the slot's top, so the slot shows above the sheet and at both
    // sides.
    Pen pen(dc, Colour(c.sheet), Colour(c.sheetEdge));
    Rectangle(dc, x + 8, y + 21, x + 24, y + 30);
  }
  Line(dc, x + 10, y + 24, x + 22, Colour(c.lines));
  Line(dc, x + 10, y + 26, x + 19, Colour(c.lines));
  RestoreDC(dc, saved);
}

}  // namespace pwc
