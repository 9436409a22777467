#pragma once

#include <string>
#include <utility>
#include <variant>

// The error of every request that the desktop makes to the mail API.
namespace zarno::client {

// Why a request of the API client gave no result. It keeps no HTTP status and no error code: a
// status reaches the caller only inside a message, save a 404, which is Absent. Windows show it
// through `text`. A plain value.
class ApiError {
 public:
  // The device was signed out before the request was sent or while it was out.
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  // Any other failure: the server's own "error" text, or a transport, decoding or writing message.
  struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
  };
  // The server answered that what was asked for is not there (404): the server's own "error"
  // text, or the path and the status.
  struct Absent {
    std::string text;
    bool operator==(const Absent&) const = default;
  };
  // The hosted service refused to list the person's workspaces (401 or 403 to "/workspaces").
  struct Refused {
    std::string text;
    bool operator==(const Refused&) const = default;
  };

  ApiError(Cancelled kind) : kind_(kind) {}
  ApiError(Message kind) : kind_(std::move(kind)) {}
  ApiError(Absent kind) : kind_(std::move(kind)) {}
  ApiError(Refused kind) : kind_(std::move(kind)) {}

  static ApiError message(std::string text) { return Message{std::move(text)}; }

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(kind_);
  }

  // What the windows show: "cancelled", or the message unchanged.
  const std::string& text() const;

  bool operator==(const ApiError&) const = default;

 private:
  std::variant<Cancelled, Message, Absent, Refused> kind_;
};

}  // namespace zarno::client
