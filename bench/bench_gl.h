// bench_gl.h: a current GLES 1 context for benchmarks, on Mesa's surfaceless EGL platform with a
// small pbuffer, so that a benchmark needs neither an X server nor a window.
#ifndef GLES_BENCH_GL_H
#define GLES_BENCH_GL_H

namespace benchgl {

// Makes a context current on the calling thread (once per process); false with a message on
// stderr when EGL cannot give one.
bool makeContextCurrent();

}  // namespace benchgl

#endif  // GLES_BENCH_GL_H
