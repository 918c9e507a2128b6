// SIGINT and SIGTERM end the program's wait. The handler is async-signal-safe: it writes
// "Termination signal caught (<n>)" with write(2) and posts a semaphore, nothing else. A
// signal caught before the wait begins, or on another thread, still ends it.
#pragma once

namespace toskstub {

// The handler of SIGINT and SIGTERM. Valid once InstallTerminationHandler has run.
void signal_catcher(int signalNumber);

// Installs signal_catcher for SIGINT and SIGTERM (empty mask, no flags).
void InstallTerminationHandler();

// Blocks until the handler has run at least once since the last wait.
void WaitForTerminationSignal();

}  // namespace toskstub
