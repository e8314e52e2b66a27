// key_latency: the time from a key press to the first frame on the screen that shows the key's
// change, measured from outside the program as another X client would see it.
//
//   key_latency (--title REGEX | --exact-title TEXT | --window ID) --keys KEY[,KEY...]
//               --region X Y W H --min-changed N [--samples N] [--pause MS] [--jitter MS]
//               [--timeout MS]
//
// The window is found by its name (WM_NAME). The region is given in 320 x 200 frame units and
// mapped to window pixels as the program places its frame: the largest whole scale factor that
// fits the window, centred. For each sample the region is read back, the next key of the list
// is pressed and released through XTEST, and the DAMAGE extension reports every drawing into
// the window. The key's frame is the first damage that touches the region and after which at
// least N frame pixels of the region (N x scale x scale window pixels) differ from the
// snapshot: the moving stars damage the window every refresh too, and a present of theirs
// changes only a few pixels. The keys of the list are pressed in turn (Down, Up) so that every
// key changes the picture. Between samples the program settles for PAUSE ms and a random part of
// JITTER ms more, so keys never queue, and a key does not fall at the same point of the
// program's refresh cycle each time, as it would with a fixed pace.
//
// Output, one line per sample and a summary, all times in milliseconds:
//   sample KEY MS changed PIXELS damages COUNT unsure MS
//   summary samples N median MS p90 MS min MS max MS check_max MS unsure N MS
// A sample is the time until the damage of the key's frame reached this client. That is known
// exactly when the client was waiting for it; when it came in while the client was busy (reading
// the region back, or sending the key), only that it came during that time, and the sample is
// the end of it, with its length as `unsure`. So is it when more damage of the region came in
// during the read-back that found the change: the read-back shows all that was drawn before it,
// and the change may be that later damage's. Before reading back, the rest of a frame sent as
// several rectangles is waited for; the frame's time is that of its last batch that touches the
// region. The summary gives the longest read-back, and how many
// samples were unsure by 0.1 ms or more, and by how much at most.
// Exit status: 0 when every sample found its frame, 1 when one did not within the timeout,
// 2 on a usage or X error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <poll.h>
#include <regex.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int FRAME_WIDTH_PX = 320;
constexpr int FRAME_HEIGHT_PX = 200;
// A sample whose frame is known to within less than this is counted as exact.
constexpr double UNSURE_NOTED_MS = 0.1;
// How long no damage must come before a frame's batches are taken to be all in.
constexpr double FRAME_SETTLE_MS = 0.5;

using Clock = std::chrono::steady_clock;

double now_ms() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

struct Options {
    std::string titleRegex;
    std::string exactTitle;
    Window window = None;
    std::vector<std::string> keys;
    int regionX = 0; // frame units
    int regionY = 0;
    int regionWidth = 0;
    int regionHeight = 0;
    long minChanged_px = 0; // frame pixels
    int samples = 20;
    int pause_ms = 60;
    int jitter_ms = 40;
    int timeout_ms = 2000;
};

void usage() {
    std::fprintf(stderr,
                 "usage: key_latency (--title REGEX | --exact-title TEXT | --window ID)\n"
                 "                   --keys KEY[,KEY...] --region X Y W H --min-changed N\n"
                 "                   [--samples N] [--pause MS] [--jitter MS] [--timeout MS]\n");
}

bool parseLong(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseInt(const char* text, int low, int high, int& value) {
    long parsed = 0;
    if (!parseLong(text, low, high, parsed)) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

std::vector<std::string> splitKeys(const std::string& list) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start) {
            keys.push_back(list.substr(start, end - start));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return keys;
}

bool parseOptions(int argc, char** argv, Options& options) {
    bool haveRegion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const int left = argc - i - 1;
        if (name == "--title" && left >= 1) {
            options.titleRegex = argv[++i];
        } else if (name == "--exact-title" && left >= 1) {
            options.exactTitle = argv[++i];
        } else if (name == "--window" && left >= 1) {
            long id = 0;
            if (!parseLong(argv[++i], 1, 0x7FFFFFFF, id)) {
                return false;
            }
            options.window = static_cast<Window>(id);
        } else if (name == "--keys" && left >= 1) {
            options.keys = splitKeys(argv[++i]);
        } else if (name == "--region" && left >= 4) {
            haveRegion = parseInt(argv[i + 1], 0, FRAME_WIDTH_PX - 1, options.regionX) &&
                         parseInt(argv[i + 2], 0, FRAME_HEIGHT_PX - 1, options.regionY) &&
                         parseInt(argv[i + 3], 1, FRAME_WIDTH_PX, options.regionWidth) &&
                         parseInt(argv[i + 4], 1, FRAME_HEIGHT_PX, options.regionHeight) &&
                         options.regionX + options.regionWidth <= FRAME_WIDTH_PX &&
                         options.regionY + options.regionHeight <= FRAME_HEIGHT_PX;
            if (!haveRegion) {
                return false;
            }
            i += 4;
        } else if (name == "--min-changed" && left >= 1) {
            if (!parseLong(argv[++i], 1, long{FRAME_WIDTH_PX} * FRAME_HEIGHT_PX,
                           options.minChanged_px)) {
                return false;
            }
        } else if (name == "--samples" && left >= 1) {
            if (!parseInt(argv[++i], 1, 100000, options.samples)) {
                return false;
            }
        } else if (name == "--pause" && left >= 1) {
            if (!parseInt(argv[++i], 0, 60000, options.pause_ms)) {
                return false;
            }
        } else if (name == "--jitter" && left >= 1) {
            if (!parseInt(argv[++i], 0, 60000, options.jitter_ms)) {
                return false;
            }
        } else if (name == "--timeout" && left >= 1) {
            if (!parseInt(argv[++i], 1, 600000, options.timeout_ms)) {
                return false;
            }
        } else {
            return false;
        }
    }
    const int ways = (options.titleRegex.empty() ? 0 : 1) + (options.exactTitle.empty() ? 0 : 1) +
                     (options.window == None ? 0 : 1);
    return ways == 1 && !options.keys.empty() && haveRegion && options.minChanged_px > 0;
}

int xErrorHandler(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "key_latency: X error: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    std::exit(2);
}

// A server that cannot reach the client's memory (another machine, another IPC namespace)
// refuses the attach with an error; the reader then goes through the connection.
bool shmAttachRefused = false;

int shmAttachErrorHandler(Display*, XErrorEvent*) {
    shmAttachRefused = true;
    return 0;
}

// The viewable windows whose name passes the test, anywhere below the root.
template <typename Test>
void findWindows(Display* display, Window parent, const Test& test, std::vector<Window>& found) {
    Window root = None;
    Window parentOfParent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            const bool matches = test(std::string(name));
            XFree(name);
            if (matches) {
                found.push_back(children[i]);
                continue;
            }
        }
        findWindows(display, children[i], test, found);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

// Waits up to timeout_ms for exactly one viewable window of that name; None when there is
// none or more than one.
Window findWindowByName(Display* display, const Options& options) {
    regex_t pattern{};
    const bool byRegex = !options.titleRegex.empty();
    if (byRegex && regcomp(&pattern, options.titleRegex.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        std::fprintf(stderr, "key_latency: bad title pattern %s\n", options.titleRegex.c_str());
        return None;
    }
    auto test = [&](const std::string& name) {
        return byRegex ? regexec(&pattern, name.c_str(), 0, nullptr, 0) == 0
                       : name == options.exactTitle;
    };
    const double deadline_ms = now_ms() + options.timeout_ms;
    Window window = None;
    for (;;) {
        std::vector<Window> found;
        findWindows(display, DefaultRootWindow(display), test, found);
        if (found.size() == 1) {
            window = found[0];
            break;
        }
        if (found.size() > 1) {
            std::fprintf(stderr, "key_latency: %zu windows match the title\n", found.size());
            break;
        }
        if (now_ms() > deadline_ms) {
            std::fprintf(stderr, "key_latency: no viewable window matches the title\n");
            break;
        }
        struct timespec wait = {0, 20'000'000};
        nanosleep(&wait, nullptr);
    }
    if (byRegex) {
        regfree(&pattern);
    }
    return window;
}

// The region in window pixels. The frame is drawn at the largest whole scale that fits the
// window, at least 1, centred; the part of the region outside a smaller window is cut off.
struct WindowRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 1;
};

WindowRegion windowRegion(const Options& options, int windowWidth_px, int windowHeight_px) {
    WindowRegion region;
    region.scale =
        std::max(1, std::min(windowWidth_px / FRAME_WIDTH_PX, windowHeight_px / FRAME_HEIGHT_PX));
    const int frameX = (windowWidth_px - FRAME_WIDTH_PX * region.scale) / 2;
    const int frameY = (windowHeight_px - FRAME_HEIGHT_PX * region.scale) / 2;
    const int left = std::max(0, frameX + options.regionX * region.scale);
    const int top = std::max(0, frameY + options.regionY * region.scale);
    const int right =
        std::min(windowWidth_px, frameX + (options.regionX + options.regionWidth) * region.scale);
    const int bottom =
        std::min(windowHeight_px, frameY + (options.regionY + options.regionHeight) * region.scale);
    region.x = left;
    region.y = top;
    region.width = std::max(0, right - left);
    region.height = std::max(0, bottom - top);
    return region;
}

// Reads the region back: through a shared memory segment where the server offers MIT-SHM (a
// copy within the server, a fraction of a millisecond even for a large region), else through
// the connection.
class RegionReader {
  public:
    RegionReader(Display* display, Window window, const XWindowAttributes& attributes,
                 const WindowRegion& region)
        : display_(display), window_(window), region_(region),
          colourMask_(attributes.visual->red_mask | attributes.visual->green_mask |
                      attributes.visual->blue_mask) {
        if (XShmQueryExtension(display) == False) {
            return;
        }
        image_ =
            XShmCreateImage(display, attributes.visual, static_cast<unsigned int>(attributes.depth),
                            ZPixmap, nullptr, &segment_, static_cast<unsigned int>(region.width),
                            static_cast<unsigned int>(region.height));
        if (image_ == nullptr) {
            return;
        }
        const size_t bytes =
            static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(image_->height);
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            dropShm();
            return;
        }
        void* address = shmat(segment_.shmid, nullptr, 0);
        if (reinterpret_cast<intptr_t>(address) == -1) { // shmat's failure
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            dropShm();
            return;
        }
        segment_.shmaddr = image_->data = static_cast<char*>(address);
        segment_.readOnly = False;
        XSetErrorHandler(shmAttachErrorHandler);
        const bool sent = XShmAttach(display, &segment_) != False;
        XSync(display, False);
        XSetErrorHandler(xErrorHandler);
        // Removed now, the segment goes when both sides have detached, even if we are killed.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (!sent || shmAttachRefused) {
            shmdt(segment_.shmaddr);
            dropShm();
        }
    }

    ~RegionReader() {
        if (image_ != nullptr) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
            shmdt(segment_.shmaddr);
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }

    RegionReader(const RegionReader&) = delete;
    RegionReader& operator=(const RegionReader&) = delete;

    bool sharedMemory() const { return image_ != nullptr; }

    // The region's colours now, one 32-bit value per pixel, row after row.
    void read(std::vector<uint32_t>& pixels) {
        pixels.resize(static_cast<size_t>(region_.width) * static_cast<size_t>(region_.height));
        XImage* image = image_;
        if (image != nullptr) {
            XShmGetImage(display_, window_, image, region_.x, region_.y, AllPlanes);
        } else {
            image = XGetImage(display_, window_, region_.x, region_.y,
                              static_cast<unsigned int>(region_.width),
                              static_cast<unsigned int>(region_.height), AllPlanes, ZPixmap);
            if (image == nullptr) {
                std::fprintf(stderr, "key_latency: cannot read the window back\n");
                std::exit(2);
            }
        }
        size_t out = 0;
        for (int y = 0; y < region_.height; ++y) {
            if (image->bits_per_pixel == 32) {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
                for (int x = 0; x < region_.width; ++x) {
                    pixels[out++] = row[x] & static_cast<uint32_t>(colourMask_);
                }
            } else {
                for (int x = 0; x < region_.width; ++x) {
                    pixels[out++] = static_cast<uint32_t>(XGetPixel(image, x, y) & colourMask_);
                }
            }
        }
        if (image != image_) {
            XDestroyImage(image);
        }
    }

  private:
    void dropShm() {
        image_->data = nullptr; // not Xlib's to free
        XDestroyImage(image_);
        image_ = nullptr;
    }

    Display* display_;
    Window window_;
    WindowRegion region_;
    unsigned long colourMask_;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
};

long countDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    long count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

bool intersects(const XRectangle& area, const WindowRegion& region) {
    return area.x < region.x + region.width && region.x < area.x + area.width &&
           area.y < region.y + region.height && region.y < area.y + area.height;
}

// When notifications reached this client: by time_ms, and at most unsure_ms earlier. Those read
// while the client waited for them are timed to the moment they came; those that Xlib read and
// queued while it waited for something else (a read-back, or sending the key) came in at some
// point of that wait.
struct Arrival {
    double time_ms = 0;
    double unsure_ms = 0;
};

// A batch of notifications, one per rectangle, for one drawing operation.
struct DamageBatch {
    Arrival arrival;
    bool touchesRegion = false;
};

class DamageWatch {
  public:
    DamageWatch(Display* display, Window window, const WindowRegion& region)
        : display_(display), region_(region) {
        int errorBase = 0;
        if (XDamageQueryExtension(display, &eventBase_, &errorBase) == False) {
            std::fprintf(stderr, "key_latency: the X server has no DAMAGE extension\n");
            std::exit(2);
        }
        // Raw rectangles: one notification for every rectangle drawn, with no need to
        // subtract the damage before the next one is reported.
        damage_ = XDamageCreate(display, window, XDamageReportRawRectangles);
        XSync(display, False);
    }

    ~DamageWatch() { XDamageDestroy(display_, damage_); }

    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // Waits until deadline_ms for the next complete batch of damage notifications. Those that
    // Xlib has already queued came in as `queued` says. Nothing is sent here: no request waits
    // in Xlib's buffer, and flushing it would read the connection too.
    bool next(double deadline_ms, const Arrival& queued, DamageBatch& batch) {
        batch = DamageBatch{};
        bool started = false;
        for (;;) {
            // Notifications already queued came in when Xlib last read the connection: here,
            // or while the caller waited for something else (`queued`), whichever was later.
            Arrival arrival = lastRead_.time_ms > queued.time_ms ? lastRead_ : queued;
            if (XEventsQueued(display_, QueuedAlready) == 0) {
                const double left_ms = deadline_ms - now_ms();
                if (left_ms <= 0) {
                    return false;
                }
                pollfd connection = {ConnectionNumber(display_), POLLIN, 0};
                const auto left_ns = static_cast<long long>(left_ms * 1e6);
                const timespec wait{static_cast<time_t>(left_ns / 1'000'000'000),
                                    static_cast<long>(left_ns % 1'000'000'000)};
                ppoll(&connection, 1, &wait, nullptr);
                arrival = Arrival{now_ms(), 0};
                lastRead_ = arrival;
                if (XEventsQueued(display_, QueuedAfterReading) == 0) {
                    continue;
                }
            }
            while (XEventsQueued(display_, QueuedAlready) > 0) {
                XEvent event{};
                XNextEvent(display_, &event);
                if (event.type != eventBase_ + XDamageNotify) {
                    continue;
                }
                const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (notify.damage != damage_) {
                    continue;
                }
                if (!started) {
                    batch.arrival = arrival;
                    started = true;
                }
                batch.touchesRegion = batch.touchesRegion || intersects(notify.area, region_);
                if (notify.more == False) {
                    return true;
                }
            }
        }
    }

    // Whether a notification for the region waits in Xlib's queue; the queue is left as it is.
    bool regionDamageQueued() {
        struct Look {
            const DamageWatch* watch;
            bool found;
        } look{this, false};
        XEvent event{};
        XCheckIfEvent(
            display_, &event,
            [](Display*, XEvent* queued, XPointer argument) -> Bool {
                auto* l = reinterpret_cast<Look*>(argument);
                if (queued->type == l->watch->eventBase_ + XDamageNotify) {
                    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(*queued);
                    l->found = l->found || (notify.damage == l->watch->damage_ &&
                                            intersects(notify.area, l->watch->region_));
                }
                return False; // look at every event, take none
            },
            reinterpret_cast<XPointer>(&look));
        return look.found;
    }

    // Drops every notification that has come so far. Called after the region was read back:
    // what they report is in the picture that was read.
    void discard() {
        while (XEventsQueued(display_, QueuedAfterReading) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
        }
    }

    // Handles every notification that comes until until_ms.
    void drain(double until_ms) {
        DamageBatch ignored;
        while (next(until_ms, Arrival{now_ms(), 0}, ignored)) {
        }
    }

  private:
    Display* display_;
    WindowRegion region_;
    int eventBase_ = 0;
    Damage damage_ = None;
    Arrival lastRead_; // when next() last read notifications from the connection
};

KeyCode keyCodeOf(Display* display, const std::string& name) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    if (symbol == NoSymbol) {
        std::fprintf(stderr, "key_latency: unknown key name %s\n", name.c_str());
        std::exit(2);
    }
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) {
        std::fprintf(stderr, "key_latency: the keyboard has no key for %s\n", name.c_str());
        std::exit(2);
    }
    return code;
}

// Nearest rank: the smallest sample with at least the given share of samples at or below it.
double percentile(std::vector<double> sorted, double share) {
    std::sort(sorted.begin(), sorted.end());
    size_t rank = static_cast<size_t>(share * static_cast<double>(sorted.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

int run(const Options& options) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_latency: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(xErrorHandler);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == False) {
        std::fprintf(stderr, "key_latency: the X server has no XTEST extension\n");
        return 2;
    }
    std::vector<KeyCode> keys;
    for (const std::string& name : options.keys) {
        keys.push_back(keyCodeOf(display, name));
    }
    const Window window =
        options.window != None ? options.window : findWindowByName(display, options);
    if (window == None) {
        return 2;
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    const WindowRegion region = windowRegion(options, attributes.width, attributes.height);
    if (region.width == 0 || region.height == 0) {
        std::fprintf(stderr, "key_latency: the region lies outside the %d x %d window\n",
                     attributes.width, attributes.height);
        return 2;
    }
    const long threshold_px = options.minChanged_px * region.scale * region.scale;

    // XTEST delivers the keys to the focus window; without a window manager nothing else
    // gives the window the focus, and a window above it would hide what it draws.
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    RegionReader reader(display, window, attributes, region);
    DamageWatch damage(display, window, region);
    std::printf("window 0x%lx %dx%d scale %d region %d,%d %dx%d px threshold %ld px%s\n", window,
                attributes.width, attributes.height, region.scale, region.x, region.y, region.width,
                region.height, threshold_px, reader.sharedMemory() ? "" : " (no MIT-SHM)");
    std::fflush(stdout);
    damage.drain(now_ms() + options.pause_ms);

    // A fixed seed: the same pauses in every run.
    std::minstd_rand random(1);
    std::uniform_int_distribution<int> jitter(0, options.jitter_ms);
    std::vector<double> latencies_ms;
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
    double maxCheck_ms = 0;
    int unsureSamples = 0;
    double maxUnsure_ms = 0;
    for (int sample = 0; sample < options.samples; ++sample) {
        const size_t keyIndex = static_cast<size_t>(sample) % keys.size();
        reader.read(before);
        damage.discard();
        XTestFakeKeyEvent(display, keys[keyIndex], True, CurrentTime);
        XTestFakeKeyEvent(display, keys[keyIndex], False, CurrentTime);
        const double pressed_ms = now_ms();
        // Xlib reads the connection after sending.
        XFlush(display);
        const double flushed_ms = now_ms();

        const double deadline_ms = pressed_ms + options.timeout_ms;
        Arrival queued{flushed_ms, flushed_ms - pressed_ms};
        long changed_px = 0;
        long mostChanged_px = 0;
        int damages = 0;
        bool shown = false;
        Arrival shownArrival;
        DamageBatch batch;
        while (!shown && damage.next(deadline_ms, queued, batch)) {
            ++damages;
            if (!batch.touchesRegion) {
                continue;
            }
            // A frame sent as several rectangles comes as several batches, close together: they
            // are taken in as they come until none has for FRAME_SETTLE_MS, so that the
            // read-back below is not taken for part of the frame while the rest is on its way.
            // The frame's time is that of its last batch that touches the region.
            Arrival touched = batch.arrival;
            DamageBatch rest;
            while (damage.next(now_ms() + FRAME_SETTLE_MS, queued, rest)) {
                ++damages;
                if (rest.touchesRegion) {
                    touched = rest.arrival;
                }
            }
            batch.arrival = touched;
            const double checkStart_ms = now_ms();
            reader.read(after);
            const double checkEnd_ms = now_ms();
            queued = Arrival{checkEnd_ms, checkEnd_ms - checkStart_ms};
            maxCheck_ms = std::max(maxCheck_ms, checkEnd_ms - checkStart_ms);
            changed_px = countDifferences(before, after);
            mostChanged_px = std::max(mostChanged_px, changed_px);
            if (changed_px >= threshold_px) {
                shown = true;
                shownArrival = batch.arrival;
                // The read-back shows what was drawn before it, also by damage queued behind
                // this batch (only damage notifications are selected): the change may be that
                // damage's, which had come by the end of the read-back.
                if (damage.regionDamageQueued()) {
                    shownArrival.unsure_ms += checkEnd_ms - batch.arrival.time_ms;
                    shownArrival.time_ms = checkEnd_ms;
                }
            }
        }
        if (!shown) {
            std::printf("timeout %s: %d damages in %d ms, at most %ld of %ld px changed\n",
                        options.keys[keyIndex].c_str(), damages, options.timeout_ms, mostChanged_px,
                        threshold_px);
            return 1;
        }
        const double latency_ms = shownArrival.time_ms - pressed_ms;
        latencies_ms.push_back(latency_ms);
        if (shownArrival.unsure_ms >= UNSURE_NOTED_MS) {
            ++unsureSamples;
            maxUnsure_ms = std::max(maxUnsure_ms, shownArrival.unsure_ms);
        }
        std::printf("sample %s %.3f changed %ld damages %d unsure %.3f\n",
                    options.keys[keyIndex].c_str(), latency_ms,
                    changed_px / (long{region.scale} * region.scale), damages,
                    shownArrival.unsure_ms);
        std::fflush(stdout);
        damage.drain(now_ms() + options.pause_ms + jitter(random));
    }
    std::printf("summary samples %zu median %.3f p90 %.3f min %.3f max %.3f check_max %.3f "
                "unsure %d %.3f\n",
                latencies_ms.size(), percentile(latencies_ms, 0.5), percentile(latencies_ms, 0.9),
                *std::min_element(latencies_ms.begin(), latencies_ms.end()),
                *std::max_element(latencies_ms.begin(), latencies_ms.end()), maxCheck_ms,
                unsureSamples, maxUnsure_ms);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    return run(options);
}
