// The engine measures how much stack it has left from pthread_getattr_np, as on the desktop.
// Emscripten's single-threaded C library answers that call without filling the attributes in; the
// link wraps it (--wrap=pthread_getattr_np) with this one, which gives the page's one stack.
#include <emscripten/stack.h>

#include <cstdint>
#include <cstring>
#include <pthread.h>

extern "C" int __wrap_pthread_getattr_np(pthread_t, pthread_attr_t *attr) {
    std::memset(attr, 0, sizeof *attr);
    const uintptr_t base = emscripten_stack_get_base(), end = emscripten_stack_get_end();
    // The C library's own fields (its _a_stacksize and _a_stackaddr, the stack's top), which
    // pthread_attr_getstack reads back as the lowest address and the size.
    attr->__u.__s[0] = unsigned(base - end);
    attr->__u.__s[2] = unsigned(base);
    return 0;
}
