#include "win32/printer_picture.h"

namespace pwc {
namespace {

struct PrinterColours {
  COLORREF sheet, sheetEdge, lines, body, bodyEdge, highlight, light, lightEdge, slot;
};

constexpr PrinterColours kAttached{
    RGB(0xff, 0xff, 0xff), RGB(0x6b, 0x77, 0x85), RGB(0x8f, 0xa3, 0xbb),
    RGB(0x2f, 0x78, 0xd0), RGB(0x1b, 0x4f, 0x8f), RGB(0x79, 0xb3, 0xf2),
    RGB(0x3d, 0xdc, 0x47), RGB(0x17, 0x80, 0x2a), RGB(0x14, 0x3a, 0x69)};
constexpr PrinterColours kMissing{
    RGB(0xf2, 0xf2, 0xf2), RGB(0x9a, 0x9a, 0x9a), RGB(0xc4, 0xc4, 0xc4),
    RGB(0xa6, 0xa6, 0xa6), RGB(0x7d, 0x7d, 0x7d), RGB(0xc8, 0xc8, 0xc8),
    RGB(0xd9, 0xd9, 0xd9), RGB(0x8c, 0x8c, 0x8c), RGB(0x6e, 0x6e, 0x6e)};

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
  LineTo(dc, toX, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// On a 32-pixel grid: a sheet fed in at the back, the body, the power light, the printed sheet.
void DrawPrinterPicture(HDC dc, const RECT& box, bool attached) {
  const PrinterColours& c = attached ? kAttached : kMissing;
  const int x = box.left;
  const int y = box.top;
  {
    Pen pen(dc, c.sheet, c.sheetEdge);
    Rectangle(dc, x + 9, y + 2, x + 23, y + 14);
  }
  Line(dc, x + 11, y + 5, x + 21, c.lines);
  Line(dc, x + 11, y + 8, x + 18, c.lines);
  {
    Pen pen(dc, c.body, c.bodyEdge);
    RoundRect(dc, x + 2, y + 11, x + 30, y + 25, 5, 5);
  }
  {
    Pen pen(dc, c.highlight, c.highlight);
    RoundRect(dc, x + 4, y + 13, x + 28, y + 16, 3, 3);
  }
  {
    Pen pen(dc, c.light, c.lightEdge);
    Ellipse(dc, x + 23, y + 17, x + 27, y + 21);
  }
  {
    Pen pen(dc, c.slot, c.slot);
    Rectangle(dc, x + 6, y + 20, x + 26, y + 23);
  }
  {
    Pen pen(dc, c.sheet, c.sheetEdge);
    Rectangle(dc, x + 8, y + 21, x + 24, y + 30);
  }
  Line(dc, x + 10, y + 24, x + 22, c.lines);
  Line(dc, x + 10, y + 26, x + 19, c.lines);
}

}  // namespace pwc
