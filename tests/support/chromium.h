// Test support: headless Chromium driven through its DevTools pipe (--remote-debugging-pipe), for
// what a test must see in a real browser: a page loaded from a file, a script run in it and its
// answer read back, the requests the page made, a picture of it.
//
//   kv::testing::TempDir profile("kvchromium");
//   kv::testing::Chromium browser(kv::testing::find_chromium(), profile.path(), false);
//   std::string tab = browser.new_page();
//   browser.load(tab, "file:///.../page.html");
//   std::string rows = browser.evaluate(tab, "String(document.querySelectorAll('tr').length)");
//
// Every wait is for an answer or an event of the browser, never a pause: a call that gets no
// answer within kAnswerSeconds (time enough on a machine ten times slower) fails, and so does a
// browser that ends. The browser runs in a process group of its own with everything it writes
// (profile, caches, temporary files) in the profile directory, which the caller removes; it is
// closed, or its group killed, when the Chromium goes out of scope. It asks nothing of the network
// (the flags below), and under `unshare -n` it has none at all.
//
// Header-only and without GoogleTest, so that bench/ drives the browser the same way.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

extern char** environ;

namespace kv::testing {

// The browser: $KV_CHROMIUM when it is set, else chromium (Debian's package) or
// chromium-browser on PATH. Empty when there is none.
inline std::string find_chromium() {
  if (const char* chosen = std::getenv("KV_CHROMIUM"); chosen && *chosen) return chosen;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

// Whether a child can be given a network namespace of its own, with nothing but a loopback
// that is down: `unshare -n`, which needs root (or the rights of one) here.
inline bool may_unshare_network() {
  return std::system("unshare -n true >/dev/null 2>&1") == 0;
}

// JSON text of a string.
inline std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The JSON string that begins at `at` (its opening quote), as UTF-8; `at` is left after it.
inline std::string json_unquote(std::string_view json, size_t& at) {
  auto hex4 = [&](size_t from) {
    if (from + 4 > json.size()) throw std::runtime_error("a JSON \\u escape is cut short");
    return static_cast<uint32_t>(std::stoul(std::string(json.substr(from, 4)), nullptr, 16));
  };
  std::string out;
  ++at;  // the opening quote
  while (at < json.size() && json[at] != '"') {
    char c = json[at++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at >= json.size()) break;
    char e = json[at++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        uint32_t cp = hex4(at);
        at += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && json.substr(at, 2) == "\\u") {
          const uint32_t low = hex4(at + 2);
          if (low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
          }
        }
        cp437::append_utf8(out, cp);
        break;
      }
      default:
        out += e;  // " \ /
    }
  }
  if (at >= json.size()) throw std::runtime_error("a JSON string is not ended");
  ++at;  // the closing quote
  return out;
}

// The value of the first string member `"name":"..."` at or after `from`; nothing when there is
// none.
inline std::optional<std::string> json_member(std::string_view json, std::string_view name,
                                              size_t from = 0) {
  const std::string key = "\"" + std::string(name) + "\":\"";
  size_t at = json.find(key, from);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size() - 1;
  return json_unquote(json, at);
}

// Standard base64, as the browser gives a screenshot.
inline std::string base64_decode(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

class Chromium {
 public:
  static constexpr int kAnswerSeconds = 180;

  // Starts `binary` headless with its profile in `profile` (an empty directory of the caller's),
  // in a network namespace of its own when `network_off`. Throws std::runtime_error, with what the
  // browser said, when it does not start.
  Chromium(const std::string& binary, const std::filesystem::path& profile, bool network_off)
      : profile_(profile) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    }
    fd_ = pair[0];
    // The browser's end, above the descriptors it is given as 3 and 4.
    const int theirs = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    close(pair[1]);
    std::vector<std::string> args;
    if (network_off) args = {"unshare", "-n"};
    args.push_back(binary);
    for (const char* flag : kFlags) args.push_back(flag);
    if (geteuid() == 0) args.push_back("--no-sandbox");  // Chromium refuses root otherwise
    args.push_back("--user-data-dir=" + profile.string());
    args.push_back("about:blank");
    start(args, theirs);
    close(theirs);
    try {
      call("Target.setDiscoverTargets", "{\"discover\":false}");
    } catch (const std::exception& e) {
      stop();
      throw std::runtime_error(std::string("chromium did not start: ") + e.what() + "\n" +
                               log_tail());
    }
  }

  ~Chromium() { stop(); }
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // A new tab, attached, its page and network events on: the name the other calls know it by.
  // With `scripts` false the page's own scripts never run (evaluate still does).
  std::string new_page(bool scripts = true) {
    const std::string target =
        *json_member(call("Target.createTarget", "{\"url\":\"about:blank\"}"), "targetId");
    const std::string tab = *json_member(
        call("Target.attachToTarget", "{\"targetId\":" + json_quote(target) + ",\"flatten\":true}"),
        "sessionId");
    targets_[tab] = target;
    call("Page.enable", "{}", tab);
    call("Network.enable", "{}", tab);
    if (!scripts) call("Emulation.setScriptExecutionDisabled", "{\"value\":true}", tab);
    return tab;
  }

  // Closes the tab.
  void close_page(const std::string& tab) {
    call("Target.closeTarget", "{\"targetId\":" + json_quote(targets_.at(tab)) + "}");
    targets_.erase(tab);
  }

  // Loads `url` in the tab and waits for its load event.
  void load(const std::string& tab, const std::string& url) {
    const int loads = loads_[tab];
    const std::string answer = call("Page.navigate", "{\"url\":" + json_quote(url) + "}", tab);
    if (auto failed = json_member(answer, "errorText")) {
      throw std::runtime_error("chromium could not load " + url + ": " + *failed);
    }
    while (loads_[tab] == loads) handle(next_message("the load of " + url));
  }

  // Runs `expression` in the tab, waits for it when it is a promise, and gives its value, which
  // must be a string. A script error is thrown with its message.
  std::string evaluate(const std::string& tab, const std::string& expression) {
    const std::string answer = call("Runtime.evaluate",
                                    "{\"expression\":" + json_quote(expression) +
                                        ",\"awaitPromise\":true,\"returnByValue\":true}",
                                    tab);
    if (const size_t at = answer.find("\"exceptionDetails\""); at != std::string::npos) {
      throw std::runtime_error("the page's script failed: " +
                               json_member(answer, "description", at)
                                   .value_or(json_member(answer, "text", at).value_or(answer)));
    }
    const size_t at = answer.find("\"type\":\"string\",\"value\":");
    if (at == std::string::npos) {
      throw std::runtime_error("the script gave no string: " + answer.substr(0, 300));
    }
    size_t from = at + std::strlen("\"type\":\"string\",\"value\":");
    return json_unquote(answer, from);
  }

  // A PNG of what the tab shows.
  std::string screenshot(const std::string& tab) {
    return base64_decode(
        *json_member(call("Page.captureScreenshot", "{\"format\":\"png\"}", tab), "data"));
  }

  // Sends a command of the DevTools protocol and waits for its answer: the whole message. An
  // error answer is thrown.
  std::string call(const std::string& method, const std::string& params = "{}",
                   const std::string& tab = "") {
    const int id = ++last_id_;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + json_quote(method) +
                          ",\"params\":" + params +
                          (tab.empty() ? "" : ",\"sessionId\":" + json_quote(tab)) + "}";
    message += '\0';
    send_all(message);
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
      std::string answer = next_message(method);
      if (answer.compare(0, prefix.size(), prefix) != 0) {
        handle(answer);
        continue;
      }
      if (answer.compare(prefix.size(), 8, "\"error\":") == 0) {
        throw std::runtime_error(method +
                                 " failed: " + json_member(answer, "message").value_or(answer));
      }
      return answer;
    }
  }

  // The address of every request the tabs made, in the order they were made.
  const std::vector<std::string>& requests() const { return requests_; }

  // The last lines the browser wrote on its standard error.
  std::string log_tail() const {
    std::ifstream in(profile_ / "chromium.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) {
      tail += lines[i] + "\n";
    }
    return tail;
  }

 private:
  // What keeps the browser off the network and to itself: no background requests, updates,
  // sync or first-run pages, no QUIC; no GPU, which a test machine has none of. None of them
  // changes what a page does.
  static constexpr const char* kFlags[] = {
      "--headless",
      "--remote-debugging-pipe",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-extensions",
      "--disable-breakpad",
      "--disable-crash-reporter",
      "--disable-dev-shm-usage",
      "--hide-scrollbars",
      // A test sets a page's fragment hundreds of times a second, which the browser would
      // otherwise take for a page gone wild and stop following after 200.
      "--disable-ipc-flooding-protection",
      "--mute-audio",
      "--password-store=basic",
      "--use-mock-keychain",
  };

  void start(const std::vector<std::string>& args, int theirs) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    const std::string log = (profile_ / "chromium.log").string();
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, theirs, 3);  // what the browser reads
    posix_spawn_file_actions_adddup2(&files, theirs, 4);  // what it writes
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // Its home, caches and temporary files in the profile, which the caller removes.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (!v.starts_with("HOME=") && !v.starts_with("XDG_CONFIG_HOME=") &&
          !v.starts_with("XDG_CACHE_HOME=") && !v.starts_with("TMPDIR=")) {
        environment.emplace_back(v);
      }
    }
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "TMPDIR="}) {
      environment.push_back(name + profile_.string());
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int error = posix_spawnp(&pid_, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
  }

  // Closes the browser and waits for it; a browser that does not end has its group killed.
  void stop() {
    if (pid_ <= 0) return;
    try {
      if (fd_ >= 0)
        send_all(std::string("{\"id\":0,\"method\":\"Browser.close\",\"params\":{}}") + '\0');
    } catch (const std::exception&) {
    }
    bool ended = false;
    try {
      for (;;) next_message("its close", 30);  // until it closes its end
    } catch (const std::exception&) {
      ended = closed_;
    }
    if (!ended) kill(-pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // What it started in its group and left behind ends with it.
    kill(-pid_, SIGKILL);
    pid_ = -1;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  void send_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("chromium has ended (it took no more commands)");
      data.remove_prefix(static_cast<size_t>(n));
    }
  }

  // The next message from the browser, waiting at most `seconds` for it.
  std::string next_message(const std::string& waiting_for, int seconds = kAnswerSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (const size_t end = buffer_.find('\0'); end != std::string::npos) {
        std::string message = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return message;
      }
      if (closed_) throw std::runtime_error("chromium ended while waiting for " + waiting_for);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        throw std::runtime_error("chromium gave no answer for " + std::to_string(seconds) +
                                 " s while waiting for " + waiting_for);
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
      if (ready <= 0) continue;
      char chunk[1 << 16];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // An event: a load finished, a request made, a tab that crashed.
  void handle(const std::string& message) {
    const auto method = json_member(message, "method");
    if (!method) return;
    if (*method == "Page.loadEventFired") {
      const size_t at = message.rfind("\"sessionId\":");
      if (at != std::string::npos) ++loads_[*json_member(message, "sessionId", at)];
    } else if (*method == "Network.requestWillBeSent") {
      const size_t at = message.find("\"request\":{");
      if (auto url = json_member(message, "url", at)) requests_.push_back(*url);
    } else if (*method == "Inspector.targetCrashed" || *method == "Target.targetCrashed") {
      throw std::runtime_error("the page crashed in chromium\n" + log_tail());
    }
  }

  std::filesystem::path profile_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool closed_ = false;
  int last_id_ = 0;
  std::string buffer_;
  std::map<std::string, int> loads_;
  std::map<std::string, std::string> targets_;  // the target (the protocol's tab) of each tab
  std::vector<std::string> requests_;
};

}  // namespace kv::testing
