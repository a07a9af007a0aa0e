// What a fresh desktop needs to browse: media plays as on the web (files made at test time by
// GStreamer, served from the loopback), and HTTPS loads from a server whose certificate is
// trusted through a CA that the test adds; an untrusted certificate ends on the error page.
#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#include <sstream>

#include "desktop_support.h"

using namespace desktop;

namespace {

// A scratch folder of the test's own.
struct Scratch {
  // g_mkdtemp fills in the X's in place and returns the same pointer, so the pattern must be a
  // writable local array. `dir` keeps its own copy after the array is gone.
  Scratch() {
    char pattern[] = "/tmp/varnelle-web-XXXXXX";
    dir = g_mkdtemp(pattern);
  }
  ~Scratch() {
    // The overload that takes an error_code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// Starts the program directly, with no shell, and returns true only when it exits with status 0.
// `output` receives its stderr, or GLib's reason when it could not be started at all; stdout is
// not captured.
bool run_tool(const std::vector<std::string>& argv, std::string* output = nullptr) {
  std::vector<char*> args;
  // These pointers borrow the strings of `argv`, which outlive the synchronous call. The cast only
  // satisfies GLib's signature.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gchar* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err, &status, &error);
  if (!ran) {
    if (output) *output = error->message;
    g_error_free(error);
    return false;
  }
  if (output) *output = err ? err : "";
  g_free(err);
  return g_spawn_check_wait_status(status, nullptr);
}

// A file that is missing or cannot be opened gives an empty string rather than an error, so
// callers must check the content themselves.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A few seconds of test picture and tone, encoded and muxed as `pipeline` says.
std::string make_media(const Scratch& scratch, const std::string& name, const std::string& video, const std::string& audio,
                       const std::string& muxer) {
  // The launch text is split at whitespace into arguments, so neither the file path nor a fragment
  // may rely on quoting or contain a space within one value. Without a shell, each "!" reaches
  // gst-launch as it stands. The picture lasts 90 / 30 = 3 seconds.
  std::string file = scratch.path(name);
  std::string launch = "videotestsrc num-buffers=90 ! video/x-raw,width=320,height=240,framerate=30/1 ! videoconvert ! " +
                       video + " ! " + muxer + " name=mux ! filesink location=" + file +
                       " audiotestsrc num-buffers=130 ! audioconvert ! " + audio + " ! mux.";
  std::string error;
  std::vector<std::string> argv{"gst-launch-1.0", "-q"};
  std::istringstream words(launch);
  for (std::string word; words >> word;) argv.push_back(word);
  EXPECT_TRUE(run_tool(argv, &error)) << launch << ": " << error;
  return read_bytes(file);
}

// `video`, `audio` and `muxer` are pieces of a gst-launch line, and one piece may chain several
// elements with "!". " name=mux" is appended to the muxer, so its own properties fit before that:
// "mp4mux faststart=true name=mux". `name` becomes part of the test's name and must be unique and
// alphanumeric.
struct MediaCase {
  std::string name, content_type, video, audio, muxer;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// MediaCase.
void PrintTo(const MediaCase& c, std::ostream* out) { *out << c.name; }

class MediaPlays : public ::testing::TestWithParam<MediaCase> {};

}  // namespace

TEST_P(MediaPlays, InAVideoElementItsTimeAdvances) {
  const MediaCase& c = GetParam();
  Scratch scratch;
  // Declared before the harness because the /clip route captures it by reference: the bytes are
  // destroyed only after the harness is.
  std::string bytes = make_media(scratch, "clip", c.video, c.audio, c.muxer);
  ASSERT_GT(bytes.size(), 1000u) << "GStreamer made no file";
  Harness h;
  h.server().route("/clip", [&](const std::string&, const std::string&) { return Response{200, c.content_type, bytes}; });
  h.server().route("/watch", [](const std::string&, const std::string&) {
    return Response{200, "text/html",
                    testing_support::page("Watch", "<video id=clip src=/clip muted autoplay loop playsinline></video>")};
  });
  ASSERT_TRUE(browse(h, h.server().url("/watch"), "Watch"));
  // Asks for playback even if autoplay did not start it. A rejected play() is swallowed here,
  // since the wait below decides the result.
  h.eval("page-1", "document.getElementById('clip').play().catch(() => {});");
  EXPECT_TRUE(h.wait_js("page-1", "(() => { const v = document.getElementById('clip'); return !v.error && v.currentTime > 0.5; })()",
                        45s))
      << h.eval("page-1", "const v = document.getElementById('clip'); return [v.currentTime, v.readyState, v.networkState,"
                          " v.error && v.error.message, v.canPlayType(" + Json(c.content_type).dump() + ")];");
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, MediaPlays,
    ::testing::Values(MediaCase{"WebmVp8Vorbis", "video/webm", "vp8enc deadline=1", "vorbisenc", "webmmux"},
                      MediaCase{"Mp4H264Aac", "video/mp4", "openh264enc ! h264parse", "avenc_aac ! aacparse",
                                "mp4mux faststart=true"}),
    [](const ::testing::TestParamInfo<MediaCase>& info) { return info.param.name; });

namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// A CA, a certificate for 127.0.0.1 that it signed, and a self-signed one nobody trusts.
bool make_certificates(const Scratch& s, std::string* error) {
  // The temporary stream closes at the end of the statement, so openssl later reads a complete
  // file. The IP entry matters because the test's URLs name the host by address.
  std::ofstream(s.path("server.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                         "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
  const std::vector<std::string> key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  // Inserts the key options right after "openssl req", at index 2. The signing step uses "openssl
  // x509" and creates no key, so it does not go through here.
  auto with_key = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin() + 2, key.begin(), key.end());
    return argv;
  };
  // The order matters: the CA and the server's request must exist before the x509 step signs one
  // with the other. The chain stops at the first failure, leaving that command's message in
  // `error`.
  return run_tool(with_key({"openssl", "req", "-x509", "-days", "2", "-subj", "/CN=Varnelle Test CA", "-addext",
                            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                            "-keyout", s.path("ca.key"), "-out", s.path("ca.pem")}),
                  error) &&
         run_tool(with_key({"openssl", "req", "-subj", "/CN=127.0.0.1", "-keyout", s.path("server.key"), "-out",
                            s.path("server.csr")}),
                  error) &&
         run_tool({"openssl", "x509", "-req", "-days", "2", "-in", s.path("server.csr"), "-CA", s.path("ca.pem"), "-CAkey",
                   s.path("ca.key"), "-CAcreateserial", "-extfile", s.path("server.ext"), "-out", s.path("server.pem")},
                  error) &&
         run_tool(with_key({"openssl", "req", "-x509", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1", "-keyout", s.path("self.key"), "-out", s.path("self.pem")}),
                  error);
}

// The engine trusts what the system's bundle holds. In a mount namespace of this test's own,
// the bundle that it reads also holds the test's CA; nothing outside the test sees that.
std::string trust_for_this_test_only(const std::string& bundle) {
  // Returns an empty string on success, otherwise the reason. A plain mount namespace needs
  // privileges; failing that, a user namespace is created along with it, which Linux refuses to a
  // process that already has several threads. It therefore has to run before the servers and the
  // harness start.
  if (unshare(CLONE_NEWNS) != 0) {
    // Read before unshare, because inside the new user namespace the ids are unmapped until the
    // maps are written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + g_strerror(errno);
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied. Each
    // map line covers one id: for uid 1000, "0 1000 1" makes that user root inside the namespace.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // The new namespace can inherit shared propagation, through which the bind mount below would
  // reach the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot keep mounts private: ") + g_strerror(errno);
  if (mount(bundle.c_str(), kSystemBundle, nullptr, MS_BIND, nullptr) != 0)
    return std::string("cannot lay the bundle: ") + g_strerror(errno);
  return "";
}

// The caller owns the returned reference. On failure it records a test failure and returns null,
// so the test has to check before using it.
GTlsCertificate* certificate(const Scratch& s, const std::string& name) {
  GError* error = nullptr;
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_files(s.path(name + ".pem").c_str(), s.path(name + ".key").c_str(), &error);
  if (!certificate) {
    ADD_FAILURE() << name << ": " << error->message;
    g_error_free(error);
  }
  return certificate;
}

}  // namespace

TEST(DesktopHttps, ACertificateFromAnAddedCaLoadsAnUntrustedOneDoesNot) {
  ASSERT_TRUE(std::filesystem::exists(kSystemBundle)) << "the system's trusted certificates are missing";
  Scratch scratch;
  std::string error;
  ASSERT_TRUE(make_certificates(scratch, &error)) << error;
  std::string bundle = scratch.path("bundle.crt");
  // The system's bundle is read before the mount covers it. The newline keeps the CA's PEM header
  // on its own line even if the bundle lacks a final one. The self-signed certificate is left out,
  // which is what makes it untrusted.
  std::ofstream(bundle) << read_bytes(kSystemBundle) << "\n" << read_bytes(scratch.path("ca.pem"));
  std::string refused = trust_for_this_test_only(bundle);
  // A machine that forbids such namespaces skips the test instead of failing it.
  if (!refused.empty()) GTEST_SKIP() << refused;

  GTlsCertificate* trusted_certificate = certificate(scratch, "server");
  GTlsCertificate* untrusted_certificate = certificate(scratch, "self");
  ASSERT_TRUE(trusted_certificate && untrusted_certificate);
  FixtureServer trusted(0, trusted_certificate);
  FixtureServer untrusted(0, untrusted_certificate);
  g_object_unref(trusted_certificate);
  g_object_unref(untrusted_certificate);
  serve_titles(trusted);
  serve_titles(untrusted);

  // Created after the mount, so that what it starts inherits the namespace and sees the extended
  // bundle.
  Harness h;
  ASSERT_TRUE(browse(h, trusted.url("/secure"), "Page secure")) << text_of(h, "#status");
  EXPECT_EQ(text_of(h, "#scheme"), "HTTPS");
  EXPECT_EQ(h.eval("return document.querySelector('#error').hidden;"), true);
  EXPECT_EQ(trusted.hits("/secure"), 1);

  h.eval("document.querySelector('#new-tab').click();");
  // The address must go to the new tab, so typing waits until the strip shows both.
  ASSERT_TRUE(h.wait_until([&] { return strip(h).size() == 2; }));
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " +
         Json(untrusted.url("/forged")).dump() + "; document.querySelector('#address-form').requestSubmit();");
  EXPECT_TRUE(h.wait_js("!document.querySelector('#error').hidden", 20s)) << text_of(h, "#status");
  EXPECT_EQ(text_of(h, "#error-detail"),
            "The certificate of 127.0.0.1 could not be verified, so the connection is not private.");
  EXPECT_EQ(text_of(h, "#status"), "Page unavailable");
  EXPECT_FALSE(h.visible("page-2")) << "the error page shows, not the engine's own";
  // Verification fails during the TLS handshake, before any HTTP request is sent, so the server's
  // handler never counts a hit.
  EXPECT_EQ(untrusted.hits("/forged"), 0) << "no request went over the untrusted connection";
}
