// SPDX-License-Identifier: MIT
// A compositor module for the black-box tests. Headless weston has no input devices, so nothing
// there closes a window the way a desktop does when its user asks (a close key, a taskbar's
// Close): with the compositor's close request to the window (xdg_toplevel.close). This module
// sends it on the harness's behalf, and tells what the compositor knows of a client's windows.
//
// Loaded with `weston --modules=PATH`; listens on the datagram socket named by
// $WINDOW_CONTROL_SOCKET. One datagram per request, one reply:
//   "list PID"   one line per mapped top-level window of process PID: "APP_ID<TAB>TITLE"
//   "close PID"  asks each of those windows to close; replies with how many were asked

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>

namespace {

struct Control {
  weston_compositor* compositor = nullptr;
  std::string path;
  int fd = -1;
  wl_event_source* source = nullptr;
  wl_listener destroyed{};
};

// Views are what the shell put on screen, so only mapped windows count, as for a user.
std::vector<weston_desktop_surface*> toplevelsOf(weston_compositor* compositor, pid_t pid) {
  std::vector<weston_desktop_surface*> found;
  weston_layer* layer;
  wl_list_for_each(layer, &compositor->layer_list, link) {
    weston_view* view;
    wl_list_for_each(view, &layer->view_list.link, layer_link.link) {
      if (!weston_surface_is_desktop_surface(view->surface)) continue;
      weston_desktop_surface* surface = weston_surface_get_desktop_surface(view->surface);
      if (weston_desktop_surface_get_pid(surface) != pid) continue;
      if (std::find(found.begin(), found.end(), surface) == found.end()) found.push_back(surface);
    }
  }
  return found;
}

std::string orEmpty(const char* text) {
  return text ? text : "";
}

std::string answer(weston_compositor* compositor, const std::string& request) {
  char verb[16];
  int pid = 0;
  if (std::sscanf(request.c_str(), "%15s %d", verb, &pid) != 2 || pid <= 0) {
    return "error: expected 'list PID' or 'close PID'\n";
  }
  std::vector<weston_desktop_surface*> windows = toplevelsOf(compositor, pid);
  if (std::strcmp(verb, "list") == 0) {
    std::string reply;
    for (weston_desktop_surface* window : windows) {
      reply += orEmpty(weston_desktop_surface_get_app_id(window)) + '\t' +
               orEmpty(weston_desktop_surface_get_title(window)) + '\n';
    }
    return reply;
  }
  if (std::strcmp(verb, "close") == 0) {
    for (weston_desktop_surface* window : windows) weston_desktop_surface_close(window);
    return std::to_string(windows.size()) + '\n';
  }
  return "error: unknown request\n";
}

// Datagrams from an address of the harness's own: each request is whole when it arrives and the
// reply goes back to where it came from, so nothing here ever waits on a client.
int onRequest(int fd, uint32_t, void* data) {
  auto* control = static_cast<Control*>(data);
  char buffer[256];
  sockaddr_un from{};
  socklen_t fromLength = sizeof from;
  ssize_t length = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                            reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (length >= 0) {
    std::string reply =
        answer(control->compositor, std::string(buffer, static_cast<size_t>(length)));
    sendto(fd, reply.data(), reply.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
           fromLength);
  }
  return 0;
}

void onCompositorDestroyed(wl_listener* listener, void*) {
  Control* control = wl_container_of(listener, control, destroyed);
  wl_list_remove(&control->destroyed.link);
  wl_event_source_remove(control->source);
  close(control->fd);
  unlink(control->path.c_str());
  delete control;
}

}  // namespace

extern "C" WL_EXPORT int wet_module_init(weston_compositor* compositor, int*, char**) {
  const char* path = std::getenv("WINDOW_CONTROL_SOCKET");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!path || std::strlen(path) >= sizeof address.sun_path) {
    weston_log("window control: WINDOW_CONTROL_SOCKET must name a socket path\n");
    return -1;
  }
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    weston_log("window control: cannot listen on %s: %s\n", path, std::strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  auto* control = new Control;
  control->compositor = compositor;
  control->path = path;
  control->fd = fd;
  control->source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), fd,
                                         WL_EVENT_READABLE, onRequest, control);
  control->destroyed.notify = onCompositorDestroyed;
  wl_signal_add(&compositor->destroy_signal, &control->destroyed);
  return 0;
}
