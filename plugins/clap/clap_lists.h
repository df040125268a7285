#pragma once
// The host's side of CLAP's lists and streams, for what drives the plug-in
// as a host does (the test host, the fuzzer), never the plug-in itself: the
// parameter events of one block as in_events hands them over, and the state's
// bytes as a host keeps them (read back in small pieces, as a host's stream
// may give them).
#include <clap/events.h>
#include <clap/stream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace corv::test {

struct EventList {
    std::vector<clap_event_param_value_t> events;
    static uint32_t size(const clap_input_events_t* l) { return uint32_t(static_cast<EventList*>(l->ctx)->events.size()); }
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<EventList*>(l->ctx)->events[i].header;
    }
    void add(uint32_t time, clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
    clap_input_events_t list() { return {this, size, get}; }
};

struct Bytes {
    std::string data;
    size_t at = 0;
    static constexpr uint64_t kPiece = 7;  // bytes a read gives at most
    static int64_t write(const clap_ostream_t* s, const void* b, uint64_t n) {
        static_cast<Bytes*>(s->ctx)->data.append(static_cast<const char*>(b), n);
        return int64_t(n);
    }
    static int64_t read(const clap_istream_t* s, void* b, uint64_t n) {
        Bytes& self = *static_cast<Bytes*>(s->ctx);
        n = std::min<uint64_t>({n, kPiece, self.data.size() - self.at});
        std::memcpy(b, self.data.data() + self.at, n);
        self.at += n;
        return int64_t(n);
    }
};

}  // namespace corv::test
