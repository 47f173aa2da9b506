#include "recording.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace recording {

namespace {

void writeCall(FILE *f, const Call &c) {
    fprintf(f, "%s a %zu", c.name.c_str(), c.args.size());
    for (double a : c.args) fprintf(f, " %.17g", a);
    fprintf(f, " v %zu", c.vertices.size());
    for (float v : c.vertices) fprintf(f, " %.9g", static_cast<double>(v));
    fprintf(f, " t %zu", c.texCoords.size());
    for (float v : c.texCoords) fprintf(f, " %.9g", static_cast<double>(v));
    if (!c.colors.empty()) {
        fprintf(f, " c %zu", c.colors.size());
        for (float v : c.colors) fprintf(f, " %.9g", static_cast<double>(v));
    }
    if (!c.indices.empty()) {
        fprintf(f, " i %zu", c.indices.size());
        for (unsigned i : c.indices) fprintf(f, " %u", i);
    }
    fprintf(f, " r %ld p %d\n", c.result, c.pointer ? 1 : 0);
}

// Matches a prefix after skipping spaces. On a mismatch the word stays unread, which lets readCall
// test for the optional "c" and go on to "r".
bool expect(char *&s, const char *word) {
    while (*s == ' ') ++s;
    const size_t n = strlen(word);
    if (strncmp(s, word, n) != 0) return false;
    s += n;
    return true;
}

bool readCall(char *line, Call *c) {
    char *s = line;
    char *space = strchr(s, ' ');
    if (space == nullptr) return false;
    c->name.assign(s, space);
    s = space;
    if (!expect(s, "a")) return false;
    long n = strtol(s, &s, 10);
    for (long i = 0; i < n; ++i) c->args.push_back(strtod(s, &s));
    if (!expect(s, "v")) return false;
    n = strtol(s, &s, 10);
    for (long i = 0; i < n; ++i) c->vertices.push_back(strtof(s, &s));
    if (!expect(s, "t")) return false;
    n = strtol(s, &s, 10);
    for (long i = 0; i < n; ++i) c->texCoords.push_back(strtof(s, &s));
    if (expect(s, "c")) {
        n = strtol(s, &s, 10);
        for (long i = 0; i < n; ++i) c->colors.push_back(strtof(s, &s));
    }
    if (expect(s, "i")) {
        n = strtol(s, &s, 10);
        for (long i = 0; i < n; ++i) c->indices.push_back(static_cast<unsigned>(strtoul(s, &s, 10)));
    }
    if (!expect(s, "r")) return false;
    c->result = strtol(s, &s, 10);
    if (!expect(s, "p")) return false;
    c->pointer = strtol(s, &s, 10) != 0;
    return true;
}

}  // namespace

bool write(const char *path, const Stream &stream) {
    FILE *f = fopen(path, "w");
    if (f == nullptr) return false;
    fputs("section setup\n", f);
    for (const Call &c : stream.setup) writeCall(f, c);
    fputs("section frame\n", f);
    for (size_t i = 0; i < stream.frame.size(); ++i) {
        if (i == stream.flushStart) fputs("flush\n", f);
        writeCall(f, stream.frame[i]);
    }
    // fclose writes out what is still buffered, so a failure there counts too.
    return fclose(f) == 0;
}

bool read(const char *path, Stream *stream) {
    FILE *f = fopen(path, "r");
    if (f == nullptr) return false;
    std::vector<Call> *into = nullptr;
    std::string line;
    char buf[65536];
    bool ok = true;
    while (ok && fgets(buf, sizeof buf, f) != nullptr) {
        line += buf;
        if (line.empty() || line.back() != '\n') continue;  // a long line: read on
        line.pop_back();
        if (line == "section setup") {
            into = &stream->setup;
        } else if (line == "section frame") {
            into = &stream->frame;
        } else if (line == "flush") {
            // The next call to be read gets this index.
            stream->flushStart = stream->frame.size();
        } else if (into != nullptr) {
            Call c;
            ok = readCall(&line[0], &c);
            if (ok) into->push_back(std::move(c));
        } else {
            ok = false;
        }
        line.clear();
    }
    fclose(f);
    // A file without frame calls counts as a failure.
    return ok && !stream->frame.empty();
}

}  // namespace recording
