#include <app/ui/see_through.h>

#include <QByteArray>
#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>

namespace ui {

namespace {
std::optional<bool> gAnswerForTesting;
}  // namespace

void setSeeThroughWindowsForTesting(std::optional<bool> answer) { gAnswerForTesting = answer; }

bool seeThroughWindows() {
  if (gAnswerForTesting) return *gAnswerForTesting;
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return true;  // not X11: every window is composited
  // A compositing manager owns the selection named after the screen; the
  // program's windows are on the first one.
  static const QByteArray kSelection("_NET_WM_CM_S0");
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<uint16_t>(kSelection.size()), kSelection.constData()), nullptr);
  if (!atom) return true;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;  // never made: nobody ever owned it
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool composited = owner && owner->owner != XCB_NONE;
  std::free(owner);
  return composited;
#else
  return true;
#endif
}

}  // namespace ui
