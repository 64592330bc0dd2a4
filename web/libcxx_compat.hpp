#pragma once
// Fills in what the program uses from C++20's library where the toolchain's
// libc++ is older than g++'s: included ahead of every source of the page.

#include <cstddef>
#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n)
{
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}

}  // namespace std
#endif
