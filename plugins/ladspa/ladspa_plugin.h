#pragma once
// The LADSPA module's one entry, ladspa_descriptor (declared by ladspa.h):
// the descriptor of every plug-in of the port table, at the index of its
// variant, then null.
#include <ladspa.h>
