// The compiled part of fmt, built into symlocate: Debian ships fmt only as a
// shared library, and this program is linked statically (see CMakeLists.txt).
// The same definitions as the library's own, taken from fmt's headers.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

// Declared "extern template" by fmt/format.h outside its header-only mode.
template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;

}  // namespace detail
FMT_END_NAMESPACE
