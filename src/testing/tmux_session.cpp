#include "testing/tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "testing/program_run.h"

namespace quavrix::testsupport {
namespace {

int sessionCounter = 0;

}  // namespace

TmuxSession::TmuxSession(const std::string& command, int columns, int rows) {
  requireTool("tmux");
  socket_ = "quavrix-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter);
  outputFile_ = "/tmp/" + socket_ + ".output";
  std::remove(outputFile_.c_str());
  // A placeholder first, so that the pipe is in place before the command
  // prints anything.
  tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -s t 'sleep 600'");
  tmux("set -g remain-on-exit on");
  // The pipe stays with the pane when its command is replaced.
  tmux("pipe-pane -t t " + shellQuote("cat >> " + outputFile_));
  tmux("respawn-pane -k -t t " + shellQuote(command));
}

TmuxSession::~TmuxSession() {
  // The pane's processes may ignore the hang-up that ending the server
  // sends (a shell that traps it, and what it runs), so they are ended
  // first, by the pane's process group.
  const std::string pid = tmux("display -p -t t '#{pane_pid}'");
  const int leader = std::atoi(pid.c_str());
  if (leader > 1) kill(-leader, SIGKILL);
  tmux("kill-server");
  std::remove(outputFile_.c_str());
}

std::string TmuxSession::tmux(const std::string& arguments) {
  return commandOutput("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) tmux("send-keys -t t " + key);
}

void TmuxSession::type(const std::string& text) {
  tmux("send-keys -t t -l " + shellQuote(text));
}

void TmuxSession::sendBytes(const std::string& bytes) {
  std::string hex;
  for (const char c : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, " %02x", static_cast<unsigned char>(c));
    hex += digits;
  }
  tmux("send-keys -t t -H" + hex);
}

void TmuxSession::paste(const std::string& text) {
  tmux("set-buffer -b p -- " + shellQuote(text));
  tmux("paste-buffer -p -d -b p -t t");
}

void TmuxSession::resize(int columns, int rows) {
  tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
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

int TmuxSession::bellsRung() {
  // The hand-back is the program's last write and the only one that resets
  // the scrolling region; the pane gets the program's bytes in order.
  constexpr std::string_view kHandBack = "\x1b[r";
  std::string output;
  const bool ended = waitFor([&](const std::vector<std::string>&) {
    output = paneOutput();
    return output.find(kHandBack) != std::string::npos;
  });
  if (!ended) return -1;
  const auto end = output.begin() + static_cast<std::ptrdiff_t>(output.find(kHandBack));
  return static_cast<int>(std::count(output.begin(), end, '\a'));
}

bool TmuxSession::waitFor(const std::function<bool(const std::vector<std::string>&)>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kSlowdown);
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

bool TmuxSession::waitForRow(int row, const std::string& text, std::pair<int, int> cursor) {
  return waitFor([&](const std::vector<std::string>& rows) {
    return static_cast<int>(rows.size()) >= row &&
           rows[static_cast<std::size_t>(row - 1)] == text && this->cursor() == cursor;
  });
}

bool TmuxSession::awaitKeyPrompt(const std::string& programName) {
  // Once the prompt has reached the pane, the program's next sleep is the
  // wait for the key: the pause before it runs.
  return waitFor([&](const std::vector<std::string>&) {
    return paneOutput().find("Hit any key") != std::string::npos && programSleeps(programName);
  });
}

bool TmuxSession::programSleeps(const std::string& programName) {
  const std::string tty = paneTerminal();
  const std::string pid = commandOutput("pgrep -t " + tty.substr(5) + " -x " + programName);
  if (pid.empty()) return false;
  return processState(std::atoi(pid.c_str())) == 'S';
}

long TmuxSession::unreadBytes() {
  return testsupport::unreadBytes(paneTerminal());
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
