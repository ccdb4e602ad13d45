// Linked into every GUI test program.
//
// The desktop program runs with the framework's X error handler, which ignores
// errors such as BadWindow. A test program is no JUCEApplication, so the
// framework leaves Xlib's default handler in place, and that one ends the
// process on the first error. GUI tests share one X server and run side by
// side: a query about a window that another test program has just closed
// (the focus window, the stacking order) is then enough to end this one. The
// handler below treats such errors the way the desktop program does.

#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

const bool installed = [] {
    XSetErrorHandler (ignoreXError);
    return true;
}();
} // namespace
