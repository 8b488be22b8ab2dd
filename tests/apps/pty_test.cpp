// The real programs on a real pseudo-terminal of this machine (no framebuffer, no mouse):
// whatever way they end, the kernel's own terminal attributes are as they were before.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::string program(const std::string& name) { return std::string(TORUS_BINARY_DIR) + "/apps/" + name + "/" + name; }

class PtyRun {
public:
    explicit PtyRun(const std::string& path)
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
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            close(master_);
            std::vector<char*> argv;
            for (auto& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~PtyRun()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
    }

    bool started() const { return pid_ > 0; }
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
    void signal(int sig) { kill(pid_, sig); }

    int wait()
    {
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

    void expectAttributesAsBefore()
    {
        termios after{};
        ASSERT_EQ(tcgetattr(slave_, &after), 0);
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
        EXPECT_EQ(after.c_oflag, before_.c_oflag);
        EXPECT_EQ(after.c_cflag, before_.c_cflag);
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        EXPECT_EQ(0, memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc));
    }

    const std::string& output() const { return output_; }

private:
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    termios before_{};
    std::string output_;
};

TEST(PtyTest, ViewerWithoutMouseSaysSoAndLeavesTheTerminalAsItWas)
{
    ASSERT_TRUE(PtyRun::built(program("torus-viewer"))) << program("torus-viewer") << " is not built";
    PtyRun run(program("torus-viewer"));
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(run.waitFor("A mouse is required")) << run.output();
    int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status));
    run.expectAttributesAsBefore();
}

TEST(PtyTest, KeyWaitEndsWithTheKeyAndRestoresTheTerminal)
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

class PtySignal : public ::testing::TestWithParam<int> {};

TEST_P(PtySignal, SignalWhileWaitingRestoresTheTerminalAndEndsByTheSignal)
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

INSTANTIATE_TEST_SUITE_P(Signals, PtySignal, ::testing::Values(SIGTERM, SIGHUP));

} // namespace
