// Whether the program has a graphical display to show its windows on.
#pragma once

// True when Qt will find a display: an X server that accepts a connection, a Wayland session,
// or a Qt platform chosen explicitly (offscreen, for example).
bool GraphicalDisplayAvailable();
