// gsl::owner<T>: marks a raw pointer that owns what it points to, where a C
// interface (FILE*, a handle from a C-style API) leaves no smart pointer. The
// static checks (clang-tidy's owning-memory) know the name; it costs nothing.
#pragma once

namespace gsl {
template <typename T>
using owner = T;
}  // namespace gsl
