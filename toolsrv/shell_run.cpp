/*
 * Runs one prepared command on the calling thread and turns the way it ended into an ExecResult.
 * runPrepared registers the detach signal, starts the command and lets RunUntil poll it together
 * with that signal and the call's context. A finished command is reported with its output; a
 * time-out or cancellation kills the process group and collects what remains. A detach instead
 * passes the command, its output sink and a new record to a watcher, and the call returns while
 * the command goes on running.
 */
#include "toolsrv/shell_run.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>

#include "base/command.h"
#include "detach/process.h"
#include "detach/ring_buffer.h"
#include "detach/watcher.h"

namespace toolsrv {
namespace {

using namespace std::chrono_literals;

constexpr auto kGrace = 1s;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kTruncatedNote = "\n[output truncated at 10MB]";

base::Error TimeoutError(int timeout) {
  return base::Errorf("execution timeout after {} seconds", timeout);
}

// An exit status above zero is passed on, so `exit 3` gives 3; death by a signal or another
// failure gives -1.
int ExitCodeOf(const base::Status& st, const base::Command& cmd) {
  if (st) return 0;
  auto es = cmd.exit_status();
  return es.signal == 0 && es.code > 0 ? es.code : -1;
}


enum class Event { kDetach, kDone, kFinished };

// Taken from the turn's own array, so the poll set in RunUntil has room for a full turn plus the
// two watched descriptors.
constexpr std::size_t kTurnFds = sizeof(base::CommandTurn::fds) / sizeof(pollfd);

// Runs `cmd`'s wait loop on this thread until it has finished (its result
// in `result`), a detach is asked for, or `ctx` is done; `watch` false
// watches neither of the two, as after a kill.
Event RunUntil(base::Command& cmd, const detachSignal& sig, const base::Context& ctx, bool watch,
               std::span<char> buf, base::Status& result) {
  for (;;) {
    base::CommandTurn turn = cmd.NextTurn();
    pollfd fds[kTurnFds + 2];
    std::copy(turn.fds, turn.fds + turn.count, fds);
    int n = turn.count;
    if (watch) {
      fds[n++] = {sig.fd(), POLLIN, 0};
      fds[n++] = {ctx.DoneFd(), POLLIN, 0};
    }
    if (::poll(fds, static_cast<nfds_t>(n), turn.timeout_ms) < 0) continue;  // EINTR
    // The watched entries sit right behind the turn's own. Detach is tested first, so it wins when
    // both are ready in the same round.
    if (watch && fds[turn.count].revents) return Event::kDetach;
    if (watch && fds[turn.count + 1].revents) return Event::kDone;
    // poll filled in the copy, so the results go back into the turn before HandleTurn reads them.
    std::copy(fds, fds + turn.count, turn.fds);
    if (auto done = cmd.HandleTurn(turn, buf)) {
      result = std::move(*done);
      return Event::kFinished;
    }
  }
}

}  // namespace

std::string cutLabel(std::string label) {
  if (label.size() > kLabelLimit) label = label.substr(0, kLabelLimit - 3) + "...";
  return label;
}

std::string commandLabel(const std::string& code) { return cutLabel("bash -c " + code); }

std::string errorExcerpt(const std::string& output) {
  // Exactly 8192 bytes come back whole; 9000 bytes give the first 8192 and a note about the other
  // 808.
  if (output.size() <= kErrorExcerpt) return output;
  return output.substr(0, kErrorExcerpt) +
         fmt::format("\n[...truncated {} bytes in error]", output.size() - kErrorExcerpt);
}

ExecResult runPrepared(const base::Context& ctx, PreparedCommand prepared,
                       limitedWriter::Stream stream, DetachedTable& table,
                       const DetachHooks& hooks) {
  auto [call_ctx, release] = prepared.timeout > 0
                                 ? base::WithTimeout(ctx, std::chrono::seconds(prepared.timeout))
                                 : base::WithCancel(ctx);
  auto buffer = std::make_shared<captureBuffer>(kOutputLimit + kTruncatedNote.size());
  auto sink = std::make_shared<limitedWriter>(buffer, kOutputLimit, std::move(stream));

  base::CommandOptions opts;
  opts.argv = std::move(prepared.argv);
  opts.dir = std::move(prepared.dir);
  opts.env = std::move(prepared.env);
  opts.stdin_text = std::move(prepared.stdin_text);
  // A plain pointer: the sink must live as long as the command writes to it, which is why the
  // watcher's callback below holds a share of it.
  opts.output = sink.get();
  opts.grace = kGrace;

  auto signal = std::make_shared<detachSignal>();
  DetachedTable::ScopedSlot slot(table, signal);

  auto started = base::Command::Start(call_ctx, std::move(opts));
  if (!started) {
    release();
    return {"", base::Wrap("execution failed", std::move(started).error())};
  }
  std::shared_ptr<base::Command> cmd = std::move(*started);
  // Uses the same signal as a request from outside, so both take the one kDetach path; it is
  // already up at the first poll.
  if (prepared.detach) signal->TryRaise();

  // The wait loop runs on this thread until the command has finished or
  // is handed over; output is read through a buffer left uninitialised, so
  // only the bytes read become resident.
  std::unique_ptr<char[]> buf(new char[kReadChunk]);
  const std::span<char> read_buf(buf.get(), kReadChunk);
  base::Status st;
  switch (RunUntil(*cmd, *signal, call_ctx, true, read_buf, st)) {
    case Event::kDone: {
      // A time-out and a cancellation both arrive as kDone; only the context's error tells them
      // apart.
      bool timed_out = call_ctx.Err() && call_ctx.Err()->Is(base::DeadlineExceeded());
      // The second run does not watch the context, which is already done and would end the loop
      // before the last output was collected.
      release();
      (void)cmd->SignalGroup(SIGKILL);  // fails only when already reaped
      (void)RunUntil(*cmd, *signal, call_ctx, false, read_buf, st);
      if (timed_out) return {buffer->Take(), TimeoutError(prepared.timeout)};
      return {buffer->Take(), base::Error("execution interrupted")};
    }
    case Event::kFinished: {
      auto deadline = call_ctx.Deadline();
      // A command that ends by itself when the clock has already reached the deadline still counts
      // as timed out, even with exit status 0.
      bool deadline_passed = deadline && base::Clock::now() >= *deadline;
      release();
      std::string output = buffer->Take();
      if (sink->truncated()) output += kTruncatedNote;
      if (deadline_passed) return {"", TimeoutError(prepared.timeout)};
      if (!st) {
        // Built before the return below moves `output` away.
        auto err = base::Errorf("execution failed: {}\nOutput: {}", st.error().text(),
                                errorExcerpt(output));
        return {std::move(output), std::move(err)};
      }
      return {std::move(output), std::nullopt};
    }
    case Event::kDetach:
      break;
  }

  // The hand-over: from here neither the time-out nor a cancellation stops it.
  cmd->RemoveCancelHook();
  cmd->SetGracePeriod(base::Clock::duration::zero());
  release();
  auto label = commandLabel(prepared.code);
  auto ring = std::make_shared<detach::RingBuffer>(kRingSize);
  // Later output goes to the ring, so the Take() at the end returns just what came before the
  // hand-over.
  sink->Redirect(ring);
  const int pid = cmd->pid();
  auto record = std::make_shared<detach::Process>(pid, label, std::chrono::system_clock::now(),
                                                  ring, cmd);
  // Listed before the watcher starts, so a command that ends at once already has its record in the
  // table.
  table.Append(record);
  // The sink rides along: after the hand-over it outlives this call.
  detach::Watch(cmd, [record, cmd, sink, on_exit = hooks.on_exit](const base::Status& result) {
    int code = ExitCodeOf(result, *cmd);
    record->Finish(code);
    if (on_exit) on_exit(record->PID, code);
  });
  if (hooks.on_detach) hooks.on_detach(pid, label);
  return {buffer->Take() + fmt::format("\n[detached: pid {}]", pid), std::nullopt};
}

}  // namespace toolsrv
