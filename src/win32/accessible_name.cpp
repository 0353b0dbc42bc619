/*
 * Puts a given name in front of screen readers by subclassing a control's window procedure.
 * SetAccessibleName records the control's previous procedure and its name in a map and installs
 * NamedProcedure, which looks the control up for each message and hands nearly all of them on. A
 * WM_GETOBJECT for the client area is answered here instead: the system's standard accessible
 * object is wrapped in a NamedAccessible, which changes the control's own name and forwards the
 * rest. When the accessibility libraries cannot be had, the control answers through its previous
 * procedure.
 */
#include "win32/accessible_name.h"

// clang-format off
#include <initguid.h>  // IID_IAccessible defined here
#include <oleacc.h>
// clang-format on

#include <map>
#include <utility>

namespace pwc {
namespace {

// oleacc and oleaut32 load when a screen reader first asks, not with the program: most runs
// never need them, and loading them would slow the first frame.
struct AccessibilityLibrary {
  decltype(&CreateStdAccessibleObject) createStandard = nullptr;
  decltype(&LresultFromObject) resultFromObject = nullptr;
  decltype(&SysAllocString) allocateString = nullptr;
};

// The module is never freed, so the pointer stays valid for the life of the process. Null comes
// back both for a missing library and for a missing function.
template <typename Function>
Function Entry(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  // The step through void* avoids the compiler's warning about casting between unrelated function
  // types.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads on the first call and keeps the outcome, also a failed one, so a missing library is not
// searched for at each request. The caller gets all three functions or null.
const AccessibilityLibrary* Accessibility() {
  static const AccessibilityLibrary library{
      Entry<decltype(&CreateStdAccessibleObject)>(L"oleacc.dll", "CreateStdAccessibleObject"),
      Entry<decltype(&LresultFromObject)>(L"oleacc.dll", "LresultFromObject"),
      Entry<decltype(&SysAllocString)>(L"oleaut32.dll", "SysAllocString")};
  const bool complete = library.createStandard != nullptr && library.resultFromObject != nullptr &&
                        library.allocateString != nullptr;
  return complete ? &library : nullptr;
}

// The system's accessible object of a control, with another name for the control itself.
class NamedAccessible final : public IAccessible {
 public:
  NamedAccessible(IAccessible* inner, const std::wstring& name,
                  decltype(&SysAllocString) allocateString)
      : inner_(inner), name_(name), allocateString_(allocateString) {}
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    // Other interfaces are refused, not fetched from inner_, since a pointer obtained there would
    // lead past this wrapper to the object with the system's name.
    if (id == IID_IUnknown || id == IID_IDispatch || id == IID_IAccessible) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // The last release gives up the wrapped object too. The count is returned from a local because
  // the members are gone after the delete.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      inner_->Release();
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // CHILDID_SELF is the control itself; an element inside it keeps the name the system's object
    // gives.
    if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) {
      *name = allocateString_(name_.c_str());
      // The string passes to the caller, who frees it by COM's rule, so each call allocates a new
      // one.
      return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    return inner_->get_accName(child, name);
  }

  // The rest as the system's object answers.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return inner_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return inner_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return inner_->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* badArgument) override {
    return inner_->Invoke(member, id, locale, flags, parameters, result, exception, badArgument);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return inner_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return inner_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return inner_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return inner_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return inner_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return inner_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return inner_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return inner_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return inner_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return inner_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return inner_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return inner_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return inner_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return inner_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return inner_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return inner_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
    return inner_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return inner_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return inner_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return inner_->put_accValue(child, value);
  }

 private:
  // Private, so that the object can end only through Release.
  ~NamedAccessible() = default;

  // Holds the reference the creator received with the object, taken over without an AddRef and
  // given back in Release.
  IAccessible* inner_;
  const std::wstring name_;
  decltype(&SysAllocString) allocateString_;
  // Starts at 1 for the creator, which must call Release once when it is done.
  ULONG references_ = 1;
};

// What NamedProcedure needs for one control: where to pass its messages, and what to call it.
struct Named {
  WNDPROC original;
  std::wstring name;
};

// The named controls of the process, all on the window's thread.
std::map<HWND, Named>& NamedControls() {
  static std::map<HWND, Named> controls;
  return controls;
}

LRESULT CALLBACK NamedProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto found = NamedControls().find(control);
  if (found == NamedControls().end()) return DefWindowProcW(control, message, wParam, lParam);
  // Copied out because the WM_NCDESTROY branch erases the entry before the message is passed on.
  const WNDPROC original = found->second.original;
  const AccessibilityLibrary* library = nullptr;
  // OBJID_CLIENT is 0xFFFFFFFC, a negative LONG. A 64-bit lParam may carry it with or without the
  // sign extended, so only the low 32 bits are compared. The library is loaded last, after both
  // tests have passed.
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT &&
      (library = Accessibility()) != nullptr) {
    IAccessible* inner = nullptr;
    if (SUCCEEDED(library->createStandard(control, OBJID_CLIENT, IID_IAccessible,
                                          reinterpret_cast<void**>(&inner)))) {
      auto* named = new NamedAccessible(inner, found->second.name, library->allocateString);
      const LRESULT result = library->resultFromObject(IID_IAccessible, wParam, named);
      // LresultFromObject takes the references it needs, so the creator's own one is dropped here;
      // without this the wrapper and its inner object would stay behind after each request.
      named->Release();
      return result;
    }
  }
  // The last message of a window. Windows reuses handles, and a stale entry would make
  // SetAccessibleName take a new control for one already subclassed.
  if (message == WM_NCDESTROY) NamedControls().erase(found);
  return CallWindowProcW(original, control, message, wParam, lParam);
}

}  // namespace

void SetAccessibleName(HWND control, std::wstring name) {
  auto& controls = NamedControls();
  // A control already in the map only changes its name. Subclassing it again would record
  // NamedProcedure as its own original, and each message passed on would come straight back
  // without end.
  if (const auto found = controls.find(control); found != controls.end()) {
    found->second.name = std::move(name);
    return;
  }
  const auto original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NamedProcedure)));
  controls.emplace(control, Named{original, std::move(name)});
}

}  // namespace pwc
