// The JSON library's implementation, compiled once for the fixture and its users.
#include <boost/json/src.hpp>
