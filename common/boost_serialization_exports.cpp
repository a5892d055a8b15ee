// The serialization library's wide-character conversion facet and singleton lock helpers,
// compiled into the plug-in and exported under the names that library's headers declare,
// so that code of the host process finds them in the plug-in. Nothing in the plug-in
// calls them.
#pragma GCC visibility push(default)
#define BOOST_UTF8_BEGIN_NAMESPACE \
  namespace boost {                \
  namespace archive {              \
  namespace detail {
#define BOOST_UTF8_END_NAMESPACE \
  }                              \
  }                              \
  }
#include <boost/detail/utf8_codecvt_facet.hpp>
#include <boost/detail/utf8_codecvt_facet.ipp>
#undef BOOST_UTF8_BEGIN_NAMESPACE
#undef BOOST_UTF8_END_NAMESPACE
#include <boost/serialization/singleton.hpp>
#pragma GCC visibility pop

namespace {
using boost::serialization::singleton_module;
// The lock helpers are inline: taking their addresses emits them.
[[gnu::used]] void (singleton_module::*const k_lock_helpers[])() = {&singleton_module::lock, &singleton_module::unlock};
[[gnu::used]] bool (singleton_module::*const k_is_locked)() = &singleton_module::is_locked;
}  // namespace
