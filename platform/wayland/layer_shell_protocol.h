// The layer shell's generated client header, for C++: it names a parameter "namespace",
// which C++ reserves, so the name is changed while the header is read.
#pragma once

#include <wayland-client.h>

#define namespace layer_namespace
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace
