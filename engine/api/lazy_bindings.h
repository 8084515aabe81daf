// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The imaging libraries (libvips with what it needs, poppler, cairo, libtiff, libwebp) bound on
// their first use instead of with the engine: about seventy libraries whose loading would
// otherwise stand between the window's first frame and the main screen's. Each function the
// engine calls in them enters through a table (generate_lazy_bindings.py); the first call through
// it loads the libraries.
#pragma once

namespace vesk::engine::lazy {

struct Binding {
    const char* name;
    unsigned library;  // index into kLibraries
};

// Generated: the libraries' sonames and every function bound through the table, in its order.
extern const char* const kLibraries[];
extern const unsigned kLibraryCount;
extern const Binding kBindings[];
extern const unsigned kBindingCount;

}  // namespace vesk::engine::lazy
