// The application library's exported entry point, called by the host once the
// engine runs. The host's command-line arguments are not read.

#include <app/startup/app_main.h>

#if defined(_WIN32)
#define ORBAY_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define ORBAY_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

ORBAY_APP_EXPORT int orbay_app_main() { return startup::main(); }
