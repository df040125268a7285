#pragma once
// Rendering a clip the way a host does: the clip's audio in buffers of whole
// frames, one execute call per buffer, in order, the source and destination
// being separate buffers, and the settings block carried from call to call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/wav_file.h"

namespace corv {

// One execute call on the buffer [offsetBytes, offsetBytes + lengthBytes) of the clip.
using ExecuteBuffer = std::function<void(const uint8_t* source, uint8_t* dest, int32_t offsetBytes, int32_t lengthBytes)>;

// Called after each buffer with the bytes done so far.
using RenderProgress = std::function<void(int64_t doneBytes, int64_t totalBytes)>;

// The host's buffer size for a requested one: whole frames, at least one.
int32_t hostBufferBytes(int32_t requestedBytes, int32_t frameBytes);

// Renders `clip` into `out` (resized to the clip's data) in buffers of `bufferBytes`.
void renderInBuffers(const WavClip& clip, std::vector<uint8_t>& out, int32_t bufferBytes, const ExecuteBuffer& execute,
                     const RenderProgress& progress = {});

// An execute call through the linked core on `block`.
ExecuteBuffer executeThroughCore(uint8_t* block, const WavClip& clip);

#ifdef _WIN32
// Execute calls through a loaded plug-in DLL, as a host makes them: a record,
// the block allocated through our PREMINFO.dll's ordinal 379 and filled with
// `block`, then xFilter(0) per buffer. After the render `block` receives the
// block as the plug-in left it.
bool renderThroughPlugin(const std::string& dllPath, std::vector<uint8_t>& block, const WavClip& clip,
                         std::vector<uint8_t>& out, int32_t bufferBytes, const RenderProgress& progress,
                         std::string& error);
#endif

}  // namespace corv
