#include "viewer/render/frame_threads.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "viewer/render/face_passes.h"
#include "viewer/render/rasterizer.h"

namespace viewer {

namespace {

using Clock = std::chrono::steady_clock;

// A frame's waits are short: a thread spins for up to SpinFor before it sleeps in the
// kernel, whose wake-up would cost more than most waits. After YieldAfter it offers its
// core at every turn, so that on a machine whose cores are all busy the thread it waits
// for can run.
constexpr auto YieldAfter = std::chrono::microseconds(20);
constexpr auto SpinFor = std::chrono::microseconds(200);

inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// Waits until `value` is no longer `old`.
template <typename T>
void WaitWhile(const std::atomic<T>& value, T old)
{
    const Clock::time_point from = Clock::now();
    bool yielding = false;
    for (int32_t spins = 0; value.load(std::memory_order_acquire) == old; ++spins) {
        if (yielding || (spins & 63) == 63) {
            const auto waited = Clock::now() - from;
            if (waited > SpinFor) {
                while (value.load(std::memory_order_acquire) == old)
                    value.wait(old, std::memory_order_acquire);
                return;
            }
            yielding = waited > YieldAfter;
        }
        if (yielding)
            std::this_thread::yield();
        else
            Relax();
    }
}

// All threads of a frame meet here between its steps.
class Barrier {
public:
    explicit Barrier(int32_t threads) : threads_(threads) {}

    void ArriveAndWait()
    {
        const uint32_t phase = phase_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) == threads_ - 1) {
            arrived_.store(0, std::memory_order_relaxed);
            phase_.fetch_add(1, std::memory_order_release);
            phase_.notify_all();
        } else {
            WaitWhile(phase_, phase);
        }
    }

private:
    const int32_t threads_;
    std::atomic<int32_t> arrived_{0};
    std::atomic<uint32_t> phase_{0};
};

// Part `part` of `parts` of the range from..to-1, the parts as even as whole numbers allow.
void Share(int32_t from, int32_t to, int32_t part, int32_t parts, int32_t& begin, int32_t& end)
{
    const int64_t length = to - from;
    begin = from + static_cast<int32_t>(length * part / parts);
    end = from + static_cast<int32_t>(length * (part + 1) / parts);
}

} // namespace

int32_t ThreadsFromSetting(const char* setting)
{
    if (!setting || !*setting)
        return 1;
    if (std::strcmp(setting, "auto") == 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        return processors == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(processors, MaxThreads));
    }
    int64_t n = 0;
    for (const char* c = setting; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 1;
        n = std::min<int64_t>(n * 10 + (*c - '0'), MaxThreads);
    }
    return n < 1 ? 1 : static_cast<int32_t>(n);
}

struct FrameThreads::Shared {
    int32_t threads;
    std::vector<std::thread> workers;

    // A frame's work: `generation` rises by one for each; `unfinished` counts the workers
    // still in it.
    std::atomic<uint32_t> generation{0};
    std::atomic<int32_t> unfinished{0};
    bool stop = false;
    ViewerState* state = nullptr;
    Barrier barrier;
    std::exception_ptr failure[MaxThreads];

    ShadowPlan shadow;
    TorusPlan torus;
    BackdropPlan backdrop;

    // Bands: thread t draws rows start[t]..start[t + 1] - 1; each band's time in the last frame.
    int32_t start[MaxThreads + 1];
    int64_t spent[MaxThreads];
    bool fixed = false;

    explicit Shared(int32_t n) : threads(n), barrier(n)
    {
        for (int32_t t = 0; t <= n; ++t)
            start[t] = ViewSize * t / n;
        std::fill(std::begin(spent), std::end(spent), 0);
    }

    // Runs f, keeping what it throws for the caller of the frame: every thread goes on to
    // every meeting point, so that none waits for one that left.
    template <typename F>
    void Guarded(int32_t t, F f)
    {
        try {
            if (!failure[t])
                f();
        } catch (...) {
            failure[t] = std::current_exception();
        }
    }

    void Frame(int32_t t);
    void Balance();
    void Work(int32_t t);
};

// Thread t's part of one frame. First the plan: the face order (which takes longest) on
// one thread while the others project and light the vertices; then every thread plans
// the shadow of its share of the faces; then each thread draws its band.
void FrameThreads::Shared::Frame(int32_t t)
{
    ViewerState& s = *state;
    Guarded(t, [&] {
        if (t == 0) {
            PlanTorusFaces(s, torus);
            PlanBackdrop(s, backdrop, true);
        }
        if (t > 0 || threads == 1) {
            const int32_t helpers = threads == 1 ? 1 : threads - 1, part = threads == 1 ? 0 : t - 1;
            int32_t from, to;
            Share(0, s.Sectors + 1, part, helpers, from, to);
            PlanShadowVertices(s, shadow, from, to);
            PlanTorusVertices(s, torus, from, to);
        }
    });
    barrier.ArriveAndWait();
    Guarded(t, [&] {
        int32_t from, to;
        Share(0, s.Sectors, t, threads, from, to);
        PlanShadowFaces(s, shadow, from, to);
    });
    barrier.ArriveAndWait();
    Guarded(t, [&] {
        const Clock::time_point began = Clock::now();
        const RowBand band{start[t], start[t + 1] - 1, true};
        DrawShadowRows(s, shadow, band);
        DrawBackdropRows(backdrop, band);
        DrawTorusRows(s, torus, band);
        spent[t] = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
    });
}

// New bands for the next frame: each band's time spread evenly over its rows gives a cost
// per row, and the new bands take equal shares of it. Half a step at a time, so that a
// single slow frame does not throw the bands about. Every band keeps at least one row.
void FrameThreads::Shared::Balance()
{
    if (fixed)
        return;
    double cost[ViewSize];
    double total = 0;
    for (int32_t t = 0; t < threads; ++t) {
        const int32_t rows = start[t + 1] - start[t];
        const double perRow = static_cast<double>(std::max<int64_t>(spent[t], 1)) / rows;
        for (int32_t y = start[t]; y < start[t + 1]; ++y)
            cost[y] = perRow;
        total += perRow * rows;
    }
    int32_t next[MaxThreads + 1];
    next[0] = 0;
    next[threads] = ViewSize;
    double sum = 0;
    int32_t y = 0;
    for (int32_t t = 1; t < threads; ++t) {
        const double share = total * t / threads;
        while (y < ViewSize && sum + cost[y] <= share)
            sum += cost[y++];
        next[t] = y;
    }
    for (int32_t t = 1; t < threads; ++t) {
        int32_t row = (start[t] + next[t] + 1) / 2;
        row = std::max(row, start[t - 1] + 1);            // the band above keeps a row
        row = std::min(row, ViewSize - (threads - t));    // and so does every band below
        start[t] = row;
    }
}

void FrameThreads::Shared::Work(int32_t t)
{
    uint32_t seen = 0;
    for (;;) {
        WaitWhile(generation, seen);
        seen = generation.load(std::memory_order_acquire);
        if (stop)
            return;
        Frame(t);
        if (unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1)
            unfinished.notify_one();
    }
}

FrameThreads::FrameThreads(int32_t threads)
    : shared_(std::make_unique<Shared>(std::clamp<int32_t>(threads, 1, MaxThreads)))
{
    Shared& s = *shared_;
    // The workers start with every signal blocked, and keep it so, so that a signal sent to
    // the program is taken on its own thread. A fault is the exception: raised by the thread
    // that faults, it would end the process without the console's restore if it were blocked
    // there, so the faulting thread runs the restore itself.
    sigset_t all, before;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    for (int32_t t = 1; t < s.threads; ++t)
        s.workers.emplace_back([&s, t] { s.Work(t); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

FrameThreads::~FrameThreads()
{
    Shared& s = *shared_;
    s.stop = true;
    s.generation.fetch_add(1, std::memory_order_release);
    s.generation.notify_all();
    for (std::thread& w : s.workers)
        w.join();
}

int32_t FrameThreads::threads() const { return shared_->threads; }

void FrameThreads::FixBands(const std::vector<int32_t>& starts)
{
    Shared& s = *shared_;
    for (int32_t t = 1; t < s.threads && t - 1 < static_cast<int32_t>(starts.size()); ++t)
        s.start[t] = starts[static_cast<size_t>(t - 1)];
    s.fixed = true;
}

void FrameThreads::DrawFrame(ViewerState& state)
{
    Shared& s = *shared_;
    // One thread, or a heap that might not hold a polygon's scratch storage: the passes on
    // this thread, where a full heap raises its error as it always did.
    if (s.threads == 1 || !HeapHoldsAnyPolygon()) {
        DrawShadow(state);
        DrawBackdrop(state);
        DrawTorus(state);
        return;
    }
    s.state = &state;
    for (std::exception_ptr& f : s.failure)
        f = nullptr;
    s.unfinished.store(s.threads - 1, std::memory_order_relaxed);
    s.generation.fetch_add(1, std::memory_order_release);
    s.generation.notify_all();
    s.Frame(0);
    for (int32_t left = s.unfinished.load(std::memory_order_acquire); left != 0;
         left = s.unfinished.load(std::memory_order_acquire))
        WaitWhile(s.unfinished, left);
    for (std::exception_ptr& f : s.failure)
        if (f)
            std::rethrow_exception(f);
    s.Balance();
}

} // namespace viewer
