#include "DisplayWindows.h"

#include <png.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A reply of the server, freed with it.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply> Owned<Reply> Own(Reply* reply) { return Owned<Reply>(reply, &std::free); }

// The reply to a request, or none when the server answered with an error
// (a window gone meanwhile). The error is taken here: left unclaimed, xcb
// would queue it as an event nobody reads.
template <class Reply, class Cookie>
Owned<Reply> Answer(xcb_connection_t* c, Cookie cookie,
                    Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
    xcb_generic_error_t* error = nullptr;
    Reply* answer = reply(c, cookie, &error);
    std::free(error);
    return Own(answer);
}

} // namespace

struct DisplayWindows::Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_atom_t utf8 = 0, netName = 0;
    // Memory the server writes the screen's pixels into, shared with it: a
    // look at the screen through the connection itself had the server and
    // this process copy every look's megabytes through the kernel, and
    // fault in fresh pages for each. None when the server cannot share.
    bool sharedTried = false;
    xcb_shm_seg_t shared = 0;
    unsigned char* sharedAt = nullptr;
    size_t sharedSize = 0;

    bool Shared(size_t size) {
        if (sharedTried) return sharedAt != nullptr && sharedSize >= size;
        sharedTried = true;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
        if (!extension || !extension->present) return false;
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* at = shmat(id, nullptr, 0);
        const xcb_shm_seg_t segment = xcb_generate_id(c);
        xcb_generic_error_t* refused = at == reinterpret_cast<void*>(-1)
                                           ? nullptr
                                           : xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0));
        // Marked for removal at once: the segment goes when both have let go
        // of it, however this process ends.
        shmctl(id, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1)) return false;
        if (refused) {
            std::free(refused);
            shmdt(at);
            return false;
        }
        shared = segment;
        sharedAt = static_cast<unsigned char*>(at);
        sharedSize = size;
        return true;
    }

    xcb_atom_t Atom(const char* name) const {
        const auto reply = Answer(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), &xcb_intern_atom_reply);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The two requests for a window's name, sent before any answer is read.
    struct NameAsked {
        xcb_get_property_cookie_t utf8Name, oldName;
    };
    NameAsked AskName(xcb_window_t window) const {
        return {xcb_get_property(c, 0, window, netName, utf8, 0, 1024),
                xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024)};
    }
    // The window's name as the window manager shows it: the UTF-8 name
    // where there is one, else the older one.
    std::string TakeName(const NameAsked& asked) const {
        std::string name;
        for (const xcb_get_property_cookie_t cookie : {asked.utf8Name, asked.oldName}) {
            const auto reply = Answer(c, cookie, &xcb_get_property_reply);
            if (name.empty() && reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0)
                name.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            size_t(xcb_get_property_value_length(reply.get())));
        }
        return name;
    }

    struct Node {
        xcb_window_t window = 0;
        std::string name;
        std::vector<size_t> children; // bottom to top, as the server lists them
    };
    // The viewable windows under the root with their names. A window that is
    // not viewable has no viewable descendant, so its subtree is left out:
    // most of a toolkit's windows are hidden ones. The server is asked about
    // a whole level of the tree at once and answers in one go; a round trip
    // for each window, twenty times a second, took a good part of a core
    // from the program (and as much from the server) on two cores.
    std::vector<Node> ViewableTree() const {
        std::vector<Node> nodes(1);
        nodes[0].window = screen->root;
        std::vector<size_t> level{0};
        while (!level.empty()) {
            std::vector<xcb_query_tree_cookie_t> trees;
            for (const size_t i : level) trees.push_back(xcb_query_tree(c, nodes[i].window));
            struct Child {
                size_t parent;
                xcb_window_t window;
                xcb_get_window_attributes_cookie_t attributes;
            };
            std::vector<Child> children;
            for (size_t k = 0; k < level.size(); ++k) {
                const auto tree = Answer(c, trees[k], &xcb_query_tree_reply);
                if (!tree) continue;
                const xcb_window_t* ids = xcb_query_tree_children(tree.get());
                for (int j = 0; j < xcb_query_tree_children_length(tree.get()); ++j)
                    children.push_back({level[k], ids[j], xcb_get_window_attributes(c, ids[j])});
            }
            std::vector<size_t> next;
            std::vector<NameAsked> names;
            for (const Child& child : children) {
                const auto attributes = Answer(c, child.attributes, &xcb_get_window_attributes_reply);
                if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
                nodes[child.parent].children.push_back(nodes.size());
                next.push_back(nodes.size());
                nodes.push_back({child.window, {}, {}});
                names.push_back(AskName(child.window));
            }
            for (size_t k = 0; k < next.size(); ++k) nodes[next[k]].name = TakeName(names[k]);
            level = std::move(next);
        }
        return nodes;
    }
};

DisplayWindows::DisplayWindows() : connection_(std::make_unique<Connection>()) {
    Connection& to = *connection_;
    int screenNumber = 0;
    to.c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(to.c)) {
        xcb_disconnect(to.c);
        to.c = nullptr;
        return;
    }
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(to.c)); it.rem; xcb_screen_next(&it), --screenNumber)
        if (screenNumber == 0) {
            to.screen = it.data;
            break;
        }
    if (!to.screen) {
        xcb_disconnect(to.c);
        to.c = nullptr;
        return;
    }
    to.utf8 = to.Atom("UTF8_STRING");
    to.netName = to.Atom("_NET_WM_NAME");
}

DisplayWindows::~DisplayWindows() {
    // The server lets go of the shared memory as the connection ends.
    if (connection_->c) xcb_disconnect(connection_->c);
    if (connection_->sharedAt) shmdt(connection_->sharedAt);
}

bool DisplayWindows::Connected() const { return connection_->c != nullptr; }

std::string DisplayWindows::FirstMatching(const std::regex& pattern) {
    const std::vector<unsigned long> first = Matching(pattern, 1);
    return first.empty() ? std::string() : NameOf(first.front());
}

std::vector<unsigned long> DisplayWindows::Matching(const std::regex& pattern, size_t most) {
    std::vector<unsigned long> found;
    if (!connection_->c || most == 0) return found;
    const std::vector<Connection::Node> tree = connection_->ViewableTree();
    // Depth first, each window before its children, as xdotool's search goes.
    std::vector<size_t> pending(tree[0].children.rbegin(), tree[0].children.rend());
    while (!pending.empty() && found.size() < most) {
        const Connection::Node& node = tree[pending.back()];
        pending.pop_back();
        if (!node.name.empty() && std::regex_search(node.name, pattern)) found.push_back(node.window);
        pending.insert(pending.end(), node.children.rbegin(), node.children.rend());
    }
    return found;
}

std::string DisplayWindows::NameOf(unsigned long window) {
    if (!connection_->c) return {};
    return connection_->TakeName(connection_->AskName(xcb_window_t(window)));
}

bool DisplayWindows::SelectionOwned(const std::string& selection) {
    if (!connection_->c) return false;
    const xcb_atom_t atom = connection_->Atom(selection.c_str());
    if (atom == XCB_ATOM_NONE) return false;
    const auto reply =
        Answer(connection_->c, xcb_get_selection_owner(connection_->c, atom), &xcb_get_selection_owner_reply);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool DisplayWindows::RepeatNoKeys() {
    if (!connection_->c) return false;
    const uint32_t mode = XCB_AUTO_REPEAT_MODE_OFF;
    const xcb_void_cookie_t cookie =
        xcb_change_keyboard_control_checked(connection_->c, XCB_KB_AUTO_REPEAT_MODE, &mode);
    const Owned<xcb_generic_error_t> error = Own(xcb_request_check(connection_->c, cookie));
    return !error;
}

std::vector<unsigned char> DisplayWindows::ScreenPixels() {
    std::vector<unsigned char> pixels;
    ScreenPixels(pixels);
    return pixels;
}

void DisplayWindows::ScreenPixels(std::vector<unsigned char>& pixels) {
    pixels.clear();
    Connection& to = *connection_;
    if (!to.c) return;
    const uint16_t width = to.screen->width_in_pixels, height = to.screen->height_in_pixels;
    // At most four bytes a pixel, as the server's picture formats go.
    if (to.Shared(size_t(width) * height * 4)) {
        const auto image = Answer(
            to.c,
            xcb_shm_get_image(to.c, to.screen->root, 0, 0, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, to.shared, 0),
            &xcb_shm_get_image_reply);
        if (image && image->size <= to.sharedSize) {
            pixels.assign(to.sharedAt, to.sharedAt + image->size);
            return;
        }
    }
    const auto image =
        Answer(to.c, xcb_get_image(to.c, XCB_IMAGE_FORMAT_Z_PIXMAP, to.screen->root, 0, 0, width, height, ~0u),
               &xcb_get_image_reply);
    if (!image) return;
    const uint8_t* data = xcb_get_image_data(image.get());
    pixels.assign(data, data + xcb_get_image_data_length(image.get()));
}

bool DisplayWindows::WritePng(const std::vector<unsigned char>& pixels, const std::string& file) const {
    const Connection& to = *connection_;
    if (!to.c) return false;
    const size_t width = to.screen->width_in_pixels, height = to.screen->height_in_pixels;
    // The display's 24 bits a pixel, each in 32 of the server's order: blue,
    // green, red and a filler byte on this machine's order.
    const xcb_setup_t* setup = xcb_get_setup(to.c);
    if (to.screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        pixels.size() != width * height * 4)
        return false;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    // libpng reports an error by a jump back here; nothing between owns
    // anything to unwind.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_compression_level(png, 1);
        // One filter for every row: choosing among the five for each row
        // took the picture's writing most of its time, for files hardly
        // smaller.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (size_t row = 0; row < height; ++row) png_write_row(png, pixels.data() + row * width * 4);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(out) == 0 && written;
}
