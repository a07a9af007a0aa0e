/*
 * Turns a failed load into one sentence for the user and sends it to the chrome as a page event.
 * The hook words the cause with the address's host, then parses the address again to decide
 * whether the event carries it. No state is kept between calls.
 */
#include "pages/failures.h"

#include "pages/hooks.h"

namespace varnelle {
namespace {

constexpr const char* kBrowserName = "Wanderpane";

struct Where {
  std::string host;       // "no-such-host.invalid", "[::1]"; "" when the address names none
  std::string host_port;  // with the port always written out: "127.0.0.1:80"
};

Where where(const std::string& uri) {
  auto address = url::parse(uri);
  if (!address || !address->has_host() || address->hostname().empty()) return {};
  std::string host = address->hostname();
  std::string port = address->port();
  if (port.empty()) port = address->scheme() == "https" ? "443" : "80";
  return {host, host + ":" + port};
}

}  // namespace

std::string failure_text(const shell::LoadFailure& failure) {
  using Cause = shell::FailureCause;
  // Tested before the host, so an ended process reads the same even when the address is empty.
  if (failure.cause == Cause::process_ended) return "The page stopped working.";
  Where at = where(failure.uri);
  // An empty or unparsable address ends here; the sentences below all need a host.
  if (at.host.empty()) return std::string(kBrowserName) + " could not load the page.";
  switch (failure.cause) {
    case Cause::lookup: return std::string(kBrowserName) + " could not find the server " + at.host + ".";
    case Cause::refused:
    case Cause::port_blocked: return "The connection to " + at.host_port + " was refused.";
    case Cause::reset: return "The connection to " + at.host + " was closed before the page arrived.";
    case Cause::timeout: return "The server " + at.host + " took too long to answer.";
    case Cause::unreachable: return std::string(kBrowserName) + " could not reach the server " + at.host + ".";
    case Cause::certificate:
      return "The certificate of " + at.host + " could not be verified, so the connection is not private.";
    case Cause::secure_connection:
      return std::string(kBrowserName) + " could not make a secure connection to " + at.host + ".";
    case Cause::process_ended:
    case Cause::other: break;
  }
  return std::string(kBrowserName) + " could not load the page from " + at.host + ".";
}

void failed_hook(shell::App& app, TabId id, const shell::LoadFailure& failure) {
  PageEvent event{id, std::nullopt, std::nullopt, false, failure_text(failure)};
  auto address = url::parse(failure.uri);
  // An address that allow_page rejects is left out, but the event still goes out with its error
  // text.
  if (address && allow_page(*address)) event.url = address->href();
  emit_page(app, event);
}

}  // namespace varnelle
