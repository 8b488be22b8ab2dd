// The real programs on a real pseudo-terminal of this machine (no framebuffer, no mouse):
// whatever way they end, the kernel's own terminal attributes are as they were before.
// These tests need the kernel (a pseudo-terminal, job control, real signals): their suites'
// names begin with "Kernel", and ctest labels them "kernel".
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::string program(const std::string& name) { return std::string(TORUS_BINARY_DIR) + "/apps/" + name + "/" + name; }

// How the program is started on the terminal.
enum class Start {
    // As the leader of a session of its own. Its process group is then orphaned, and the
    // kernel discards stop signals sent to it.
    SessionLeader,
    // As a shell with job control starts it: a parent leads the session, puts the program in
    // a process group of its own and makes that the terminal's foreground group, so that a
    // stop signal really stops it. The parent reports each change of the program's state.
    Job,
};

class PtyRun {
public:
    explicit PtyRun(const std::string& path, Start how = Start::SessionLeader)
    {
        termios cooked{};
        cfmakeraw(&cooked);   // start from something, then make it an ordinary cooked line
        cooked.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL;
        cooked.c_oflag = OPOST | ONLCR;
        cooked.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
        if (openpty(&master_, &slave_, nullptr, &cooked, nullptr) != 0)
            return;
        tcgetattr(slave_, &before_);

        std::vector<std::string> words;
        std::istringstream emulator(TORUS_TARGET_EMULATOR);
        for (std::string w; emulator >> w;)
            words.push_back(w);
        words.push_back(path);
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        if (how == Start::Job && (pipe(reports_) != 0 || pipe(commands_) != 0))
            return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            close(master_);
            if (how == Start::Job)
                runJob(argv);
            run(argv);
        }
        if (how == Start::Job) {
            close(reports_[1]);
            close(commands_[0]);
            reports_[1] = commands_[0] = -1;
            if (!readReport(job_))
                job_ = -1;
        } else {
            job_ = pid_;
        }
    }
    ~PtyRun()
    {
        if (job_ > 0 && job_ != pid_ && !reaped_)
            kill(job_, SIGKILL);
        if (pid_ > 0 && (!reaped_ || job_ != pid_)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, reports_[0], reports_[1], commands_[0], commands_[1]})
            if (fd >= 0)
                close(fd);
    }

    bool started() const { return job_ > 0; }
    static bool built(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

    // Reads the program's output until `text` has appeared or the time is up.
    bool waitFor(const std::string& text, int seconds = 20)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[256];
                ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0)
                    return output_.find(text) != std::string::npos;
                output_.append(buf, static_cast<size_t>(n));
            }
        }
        return true;
    }

    // Reads whatever output is waiting now.
    void drain()
    {
        char buf[256];
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                return;
            output_.append(buf, static_cast<size_t>(n));
        }
    }

    void type(const char* bytes) { ASSERT_EQ(write(master_, bytes, strlen(bytes)), static_cast<ssize_t>(strlen(bytes))); }
    void signal(int sig) { kill(job_, sig); }

    // As a shell's bg and fg: the job's parent continues the job with the terminal kept for
    // itself, or first gives the terminal to the job.
    void continueInBackground() { command('b'); }
    void continueInFront() { command('f'); }

    // The next change of state the job's parent reported: stopped, continued or ended.
    int nextState()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            drain();   // the program must never block on a full terminal
            pollfd p{reports_[0], POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                int status = 0;
                if (!readReport(status))
                    break;
                if (WIFEXITED(status) || WIFSIGNALED(status))
                    reaped_ = true;
                drain();
                return status;
            }
        }
        ADD_FAILURE() << "the job's state did not change";
        return -1;
    }

    int wait()
    {
        if (job_ != pid_) {
            int status = nextState();
            while (status != -1 && !WIFEXITED(status) && !WIFSIGNALED(status))
                status = nextState();
            return status;
        }
        int status = 0;
        for (int i = 0; i < 400; ++i) {
            drain();   // the program must never block on a full terminal
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                drain();
                return status;
            }
            usleep(50000);
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }

    termios attributes() const
    {
        termios now{};
        EXPECT_EQ(tcgetattr(slave_, &now), 0);
        return now;
    }

    // The run-time's raw mode, or something else. The program sets it on its own time after
    // a continue, so this waits a while for it.
    bool becomesRaw() const
    {
        for (int i = 0; i < 200; ++i) {
            if ((attributes().c_lflag & (ISIG | ICANON | ECHO | IEXTEN)) == 0)
                return true;
            usleep(50000);
        }
        return false;
    }

    void expectAttributesAsBefore()
    {
        termios after = attributes();
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
        EXPECT_EQ(after.c_oflag, before_.c_oflag);
        EXPECT_EQ(after.c_cflag, before_.c_cflag);
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        EXPECT_EQ(0, memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc));
    }

    const std::string& output() const { return output_; }

private:
    // In the forked child, on the terminal: becomes the program.
    [[noreturn]] void run(std::vector<char*>& argv)
    {
        const rlimit noCore{0, 0};   // the crash signals leave no core files in the build
        setrlimit(RLIMIT_CORE, &noCore);
        // Whatever the test runner ignores or blocks, the program starts with the defaults.
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    // In the forked session leader: starts the program as a foreground job and reports its
    // pid and then every change of its state on the pipe, until it has ended.
    [[noreturn]] void runJob(std::vector<char*>& argv)
    {
        close(reports_[0]);
        int go[2];
        if (pipe(go) != 0)
            _exit(127);
        pid_t job = fork();
        if (job == 0) {
            close(go[1]);
            setpgid(0, 0);
            char byte;
            // Only once the group is in the foreground: a read from the background would stop it.
            if (read(go[0], &byte, 1) != 1)
                _exit(127);
            close(go[0]);
            close(reports_[1]);
            run(argv);
        }
        close(commands_[1]);
        ::signal(SIGTTOU, SIG_IGN);   // as a shell, which hands the terminal to and fro
        setpgid(job, job);
        tcsetpgrp(slave_, job);
        if (write(go[1], "g", 1) != 1 || write(reports_[1], &job, sizeof job) != sizeof job)
            _exit(127);
        for (;;) {
            int status = 0;
            pid_t changed = waitpid(job, &status, WUNTRACED | WCONTINUED | WNOHANG);
            if (changed < 0)
                _exit(127);
            if (changed == job) {
                if (write(reports_[1], &status, sizeof status) != sizeof status)
                    _exit(127);
                if (WIFEXITED(status) || WIFSIGNALED(status))
                    _exit(0);
                continue;
            }
            pollfd p{commands_[0], POLLIN, 0};
            char c;
            if (poll(&p, 1, 20) > 0 && read(commands_[0], &c, 1) == 1) {
                tcsetpgrp(slave_, c == 'f' ? job : getpgrp());
                kill(job, SIGCONT);
            }
        }
    }

    void command(char c) { ASSERT_EQ(write(commands_[1], &c, 1), 1); }

    bool readReport(int& value)
    {
        return read(reports_[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }

    int master_ = -1;
    int slave_ = -1;
    int reports_[2] = {-1, -1};
    int commands_[2] = {-1, -1};
    pid_t job_ = -1;   // the program itself
    pid_t pid_ = -1;   // the forked child: the program, or the job's parent
    bool reaped_ = false;
    termios before_{};
    std::string output_;
};

// This machine has no framebuffer the viewer may open: it ends at once, names the device and
// the system's reason, and never touches the terminal.
TEST(KernelPty, ViewerWithoutAScreenSaysWhyAndLeavesTheTerminalAlone)
{
    ASSERT_TRUE(PtyRun::built(program("torus-viewer"))) << program("torus-viewer") << " is not built";
    const int fd = open("/dev/fb0", O_RDWR);
    const int err = errno;
    if (fd >= 0) {
        close(fd);
        GTEST_SKIP() << "this machine's /dev/fb0 opens: the viewer would run";
    }
    PtyRun run(program("torus-viewer"));
    ASSERT_TRUE(run.started());
    const std::string line = std::string("torus-viewer: cannot open /dev/fb0: ") + strerror(err);
    EXPECT_TRUE(run.waitFor(line)) << run.output();
    int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 17) << status;
    run.expectAttributesAsBefore();
    EXPECT_EQ(run.output().find("\x1b"), std::string::npos) << "the run-time wrote to the terminal: " << run.output();
}

TEST(KernelPty, KeyWaitEndsWithTheKeyAndRestoresTheTerminal)
{
    ASSERT_TRUE(PtyRun::built(program("key-wait"))) << program("key-wait") << " is not built";
    PtyRun run(program("key-wait"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("ready")) << run.output();
    run.type("x");
    int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 'x');
    run.expectAttributesAsBefore();
}

class KernelPtySignal : public ::testing::TestWithParam<int> {};

TEST_P(KernelPtySignal, SignalWhileWaitingRestoresTheTerminalAndEndsByTheSignal)
{
    ASSERT_TRUE(PtyRun::built(program("key-wait"))) << program("key-wait") << " is not built";
    PtyRun run(program("key-wait"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("ready")) << run.output();
    run.signal(GetParam());
    int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    run.expectAttributesAsBefore();
    EXPECT_NE(run.output().find("\x1b[?25h"), std::string::npos) << "the cursor is shown again";
}

// Every signal whose default action ends the process, a crash's among them.
INSTANTIATE_TEST_SUITE_P(Signals, KernelPtySignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE,
                                           SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

class KernelPtyStop : public ::testing::TestWithParam<int> {};

// Stopped, the program leaves the terminal as it found it and the cursor shown; continued,
// it is raw again and still waits for its key.
TEST_P(KernelPtyStop, StopGivesTheTerminalBackAndContinueTakesItAgain)
{
    ASSERT_TRUE(PtyRun::built(program("key-wait"))) << program("key-wait") << " is not built";
    PtyRun run(program("key-wait"), Start::Job);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("ready")) << run.output();
    ASSERT_TRUE(run.becomesRaw());
    const size_t shownBefore = run.output().size();

    run.signal(GetParam());
    int status = run.nextState();
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    run.expectAttributesAsBefore();
    EXPECT_NE(run.output().find("\x1b[?25h", shownBefore), std::string::npos) << "the cursor is shown while stopped";

    run.signal(SIGCONT);
    status = run.nextState();
    ASSERT_TRUE(WIFCONTINUED(status)) << "status " << status;
    EXPECT_TRUE(run.becomesRaw());

    run.type("x");
    status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 'x');
    run.expectAttributesAsBefore();
}

// Continued in the background (a shell's bg), the program must not take the terminal from
// the shell: it stops again as it tries, and takes it once it is in front (fg).
TEST(KernelPty, ContinuedInTheBackgroundWaitsForTheFrontBeforeTakingTheTerminal)
{
    ASSERT_TRUE(PtyRun::built(program("key-wait"))) << program("key-wait") << " is not built";
    PtyRun run(program("key-wait"), Start::Job);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("ready")) << run.output();
    ASSERT_TRUE(run.becomesRaw());

    run.signal(SIGTSTP);
    ASSERT_TRUE(WIFSTOPPED(run.nextState()));
    const size_t stoppedOutput = run.output().size();
    run.continueInBackground();
    int status = run.nextState();
    ASSERT_TRUE(WIFCONTINUED(status)) << "status " << status;
    status = run.nextState();
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    // Stopped as it sets the raw mode, not later at its read, after a raw mode in the shell's
    // hands and a second hand-back.
    if (std::string(TORUS_TARGET_EMULATOR).empty()) {   // an emulator stops itself with SIGSTOP
        EXPECT_EQ(WSTOPSIG(status), SIGTTOU);
    }
    EXPECT_EQ(run.output().size(), stoppedOutput) << "nothing is written from the background";
    run.expectAttributesAsBefore();

    run.continueInFront();
    status = run.nextState();
    ASSERT_TRUE(WIFCONTINUED(status)) << "status " << status;
    EXPECT_TRUE(run.becomesRaw());
    run.type("y");
    status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 'y');
    run.expectAttributesAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Signals, KernelPtyStop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
