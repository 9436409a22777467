#include "server/src/api/state.hpp"

namespace zarno::server::api {

ApiError no_directory() { return ApiError::internal("this server has no workspace directory"); }

}  // namespace zarno::server::api
