#include <app/users/login_keyboard.h>

namespace users {

// The login's keyboard is the Windows on-screen keyboard (osk.exe); other
// systems have no such program to start.
bool startOnScreenKeyboard(std::string* error) {
  if (error) *error = "no on-screen keyboard on this system";
  return false;
}

}  // namespace users
