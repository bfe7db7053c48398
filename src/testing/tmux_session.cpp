#include "testing/tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "testing/program_run.h"

namespace quavrix::testsupport {
namespace {

std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

int sessionCounter = 0;

}  // namespace

TmuxSession::TmuxSession(const std::string& command, int columns, int rows) {
  requireTool("tmux");
  socket_ = "quavrix-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter);
  bellFile_ = "/tmp/" + socket_ + ".bells";
  outputFile_ = "/tmp/" + socket_ + ".output";
  std::remove(bellFile_.c_str());
  std::remove(outputFile_.c_str());
  // A placeholder first, so that the bell hook is in place before the
  // command prints anything.
  tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -s t 'sleep 600'");
  tmux("set -g monitor-bell on");
  tmux("set -g bell-action any");
  tmux("set -g remain-on-exit on");
  tmux("set-hook -g alert-bell " + quote("run-shell 'echo bell >> " + bellFile_ + "'"));
  // The pipe stays with the pane when its command is replaced.
  tmux("pipe-pane -t t " + quote("cat >> " + outputFile_));
  tmux("respawn-pane -k -t t " + quote(command));
}

TmuxSession::~TmuxSession() {
  tmux("kill-server");
  std::remove(bellFile_.c_str());
  std::remove(outputFile_.c_str());
}

std::string TmuxSession::tmux(const std::string& arguments) {
  return commandOutput("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    tmux("send-keys -t t " + key);
    // One key per read, as a person types them.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

void TmuxSession::type(const std::string& text) {
  for (char c : text) {
    tmux("send-keys -t t -l " + quote(std::string(1, c)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> TmuxSession::rows() {
  std::vector<std::string> result;
  std::istringstream in(tmux("capture-pane -p -t t"));
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    result.push_back(line);
  }
  return result;
}

std::pair<int, int> TmuxSession::cursor() {
  std::istringstream in(tmux("display -p -t t '#{cursor_y} #{cursor_x}'"));
  int row = -1, column = -1;
  in >> row >> column;
  return {row + 1, column + 1};
}

bool TmuxSession::cursorVisible() {
  return tmux("display -p -t t '#{cursor_flag}'").rfind("1", 0) == 0;
}

int TmuxSession::bells() {
  std::ifstream in(bellFile_);
  int count = 0;
  std::string line;
  while (std::getline(in, line)) ++count;
  return count;
}

bool TmuxSession::waitFor(const std::function<bool(const std::vector<std::string>&)>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready(rows())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::waitForText(const std::string& text) {
  return waitFor([&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

void TmuxSession::signalProgram(int signal, const std::string& programName) {
  const std::string tty = paneTerminal();
  commandOutput("pkill -" + std::to_string(signal) + " -t " + tty.substr(5) + " -x " + programName);
}

std::string TmuxSession::paneTerminal() {
  std::string tty = tmux("display -p -t t '#{pane_tty}'");
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == ' ')) tty.pop_back();
  return tty;
}

std::string TmuxSession::paneOutput() {
  std::ifstream in(outputFile_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quavrix::testsupport
