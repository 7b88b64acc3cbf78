// SPDX-License-Identifier: GPL-3.0-or-later
// skp-e2e-reaper: runs a command as a child subreaper, so that processes it starts detached (the
// launcher's opener and the application the opener starts) are reparented here and their exit
// statuses can be checked. Every reaped process is recorded as "<pid> <name> exited <code>" or
// "<pid> <name> killed <signal>". On timeout or termination every remaining descendant is ended.
//
// Usage: skp-e2e-reaper [--record FILE] [--timeout SECONDS] -- PROGRAM [ARGS...]
// Exit status: 0 when every reaped process exited with 0, 124 on timeout, 1 otherwise.

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

std::string processName(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name.empty() ? std::string("?") : name;
}

// Every process below this one, from the parent links in /proc.
std::vector<pid_t> descendants()
{
    std::multimap<pid_t, pid_t> children;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
            std::string stat;
            std::getline(in, stat);
            const auto close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
                children.emplace(parent, pid);
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> queue{getpid()};
    std::set<pid_t> seen;
    while (!queue.empty()) {
        const pid_t p = queue.back();
        queue.pop_back();
        const auto [begin, end] = children.equal_range(p);
        for (auto it = begin; it != end; ++it) {
            if (seen.insert(it->second).second) {
                found.push_back(it->second);
                queue.push_back(it->second);
            }
        }
    }
    return found;
}

void signalDescendants(int sig)
{
    for (const pid_t pid : descendants())
        kill(pid, sig);
}

} // namespace

int main(int argc, char **argv)
{
    std::string recordPath;
    double timeoutSeconds = 120;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--record" && i + 1 < argc)
            recordPath = argv[++i];
        else if (arg == "--timeout" && i + 1 < argc)
            timeoutSeconds = std::atof(argv[++i]);
        else if (arg == "--") {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: skp-e2e-reaper [--record FILE] [--timeout SECONDS] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("skp-e2e-reaper: PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("skp-e2e-reaper: fork");
        return 2;
    }
    if (child == 0) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        execvp(argv[i], argv + i);
        std::perror("skp-e2e-reaper: exec");
        _exit(127);
    }

    FILE *record = recordPath.empty() ? stderr : std::fopen(recordPath.c_str(), "w");
    if (!record)
        record = stderr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool allZero = true;
    bool timedOut = false;
    bool ending = false;
    auto endedAt = std::chrono::steady_clock::now();
    for (;;) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            break; // ECHILD: nothing is left
        }
        if (info.si_pid != 0) {
            // Still a zombie: its name can be read before it is reaped.
            const std::string name = processName(info.si_pid);
            int status = 0;
            waitpid(info.si_pid, &status, 0);
            if (WIFEXITED(status)) {
                std::fprintf(record, "%d %s exited %d\n", info.si_pid, name.c_str(), WEXITSTATUS(status));
                allZero = allZero && WEXITSTATUS(status) == 0;
            } else {
                std::fprintf(record, "%d %s killed %d\n", info.si_pid, name.c_str(), WTERMSIG(status));
                allZero = false;
            }
            std::fflush(record);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!ending && (g_stop || now >= deadline)) {
            timedOut = !g_stop;
            std::fprintf(record, "%s: ending every remaining process\n", timedOut ? "timeout" : "terminated");
            std::fflush(record);
            signalDescendants(SIGTERM);
            ending = true;
            endedAt = now;
        } else if (ending && now - endedAt > std::chrono::seconds(5)) {
            signalDescendants(SIGKILL);
            endedAt = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (record != stderr)
        std::fclose(record);
    if (timedOut)
        return 124;
    return allZero && !g_stop ? 0 : 1;
}
