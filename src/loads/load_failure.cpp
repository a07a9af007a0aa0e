#include "loads/load_failure.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>

namespace shell {
namespace {

constexpr const char* kWatchKey = "varnelle-failure-watch";

struct FailureWatch {
  FailureReport report;
  std::string provisional_uri;  // where the current load is headed
  bool ending_process = false;  // the watch itself ends the engine process of an unverified page
};

void report(FailureWatch* watch, WebKitWebView*, LoadFailure failure) { watch->report(failure); }

std::optional<FailureCause> io_cause(int code) {
  switch (code) {
    case G_IO_ERROR_CANCELLED: return std::nullopt;
    case G_IO_ERROR_CONNECTION_REFUSED: return FailureCause::refused;
    case G_IO_ERROR_HOST_NOT_FOUND: return FailureCause::lookup;
    case G_IO_ERROR_TIMED_OUT: return FailureCause::timeout;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE: return FailureCause::unreachable;
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_PARTIAL_INPUT:
    case G_IO_ERROR_NOT_CONNECTED: return FailureCause::reset;
    default: return FailureCause::other;
  }
}

bool is_web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

gboolean on_load_failed(WebKitWebView* native, WebKitLoadEvent, const char* failing_uri, GError* error, gpointer data) {
  auto cause = failure_cause(error);
  if (!cause) return FALSE;  // the engine shows nothing for these either
  report(static_cast<FailureWatch*>(data), native, {failing_uri ? failing_uri : "", *cause});
  return TRUE;
}

bool certificate_verified(WebKitWebView* native) {
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags errors{};
  return webkit_web_view_get_tls_info(native, &certificate, &errors) && certificate && errors == 0;
}

// Two failures come without a signal of their own. A load to a port the engine keeps closed
// commits a blank page. And the engine can commit an HTTPS page without any certificate
// information (seen, now and then under load, when a navigation's first attempt was
// cancelled and the engine started it again): that page's process ends at once, so that
// nothing of an unverified page runs on.
void on_load_changed(WebKitWebView* native, WebKitLoadEvent event, gpointer data) {
  auto* watch = static_cast<FailureWatch*>(data);
  const char* uri = webkit_web_view_get_uri(native);
  if (event == WEBKIT_LOAD_STARTED) watch->ending_process = false;
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) watch->provisional_uri = uri ? uri : "";
  if (event != WEBKIT_LOAD_COMMITTED || !uri) return;
  std::string headed = std::exchange(watch->provisional_uri, std::string());
  std::string_view committed = uri;
  if (committed == "about:blank" && is_web_address(headed)) {
    report(watch, native, {headed, FailureCause::port_blocked});
  } else if (committed.starts_with("https://") && !certificate_verified(native)) {
    report(watch, native, {uri, FailureCause::certificate});
    watch->ending_process = true;
    webkit_web_view_terminate_web_process(native);
  }
}

void on_process_ended(WebKitWebView* native, WebKitWebProcessTerminationReason, gpointer data) {
  auto* watch = static_cast<FailureWatch*>(data);
  if (std::exchange(watch->ending_process, false)) return;
  const char* uri = webkit_web_view_get_uri(native);
  report(watch, native, {uri ? uri : "", FailureCause::process_ended});
}

}  // namespace

std::optional<FailureCause> failure_cause(const GError* error) {
  if (!error) return FailureCause::other;
  GQuark domain = error->domain;
  if (domain == WEBKIT_NETWORK_ERROR)
    return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? std::nullopt : std::optional(FailureCause::other);
  if (domain == WEBKIT_POLICY_ERROR) {
    if (error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) return std::nullopt;
    if (error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT) return FailureCause::port_blocked;
    return FailureCause::other;
  }
  if (domain == WEBKIT_PLUGIN_ERROR)
    return error->code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD ? std::nullopt : std::optional(FailureCause::other);
  if (domain == G_RESOLVER_ERROR) return FailureCause::lookup;
  if (domain == G_IO_ERROR) return io_cause(error->code);
  if (domain == G_TLS_ERROR)
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? FailureCause::certificate : FailureCause::secure_connection;
  return FailureCause::other;
}

void watch_failures(WebKitWebView* native, FailureReport report) {
  auto* watch = new FailureWatch{std::move(report), {}};
  g_object_set_data_full(G_OBJECT(native), kWatchKey, watch, [](gpointer d) { delete static_cast<FailureWatch*>(d); });
  g_signal_connect(native, "load-failed", G_CALLBACK(on_load_failed), watch);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_load_changed), watch);
  g_signal_connect(native, "web-process-terminated", G_CALLBACK(on_process_ended), watch);
}

}  // namespace shell
