// The out-of-line parts of Asio and Beast, compiled once for every program.
// The build defines BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION, so the files that include them compile
// only what they instantiate.
#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it.

#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
