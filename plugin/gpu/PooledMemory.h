#pragma once
// What the CUDA runtime keeps of the plug-in's freed memory.
//
// A runtime may keep freed memory in its memory pools for the next request
// of the same size: the cpu back-end keeps the frames, work buffers and
// page-locked blocks a render frees, so that the next frame of a sequence
// reuses the same pages. While an instance lives that is what a sequence of
// frames wants; once the last instance is gone (or the plug-in is unloaded)
// it is memory an idle host would hold until it exits.
//
// The renders note the devices they run on. releasePooledMemory trims the
// default memory pools of those devices, and the host's pool of page-locked
// memory, to nothing, with the runtime's documented pool calls: on a GPU
// they give back only what the pools hold unused, and no device is reset,
// so other users of the devices in the host's process keep their contexts
// and their memory. Devices no render ran on are left alone (asking for a
// device's pool may create its context).
namespace qv {

// Caller holds gRenderGuard. A render runs on `device`.
void noteRenderDevice(int device);

// Trims the default pools of the devices noted since the last release and
// the host's page-locked pool, and forgets the devices; with no device
// noted it calls nothing. A runtime or device without pools is passed over,
// leaving no error pending. Takes gRenderGuard
// briefly; call it with no render running.
void releasePooledMemory();

// The frames the renders keep for the frames that follow, once no instance
// is left to render them (with the last instance): the pools' blocks
// (releasePooledMemory) and the packed frames kept from instances that are
// gone (releaseSparePackedBuffers). An idle host then keeps none of its
// frames.
void releaseRenderMemory();

// At unload: the frames (releaseRenderMemory) and the resampling stages'
// work memory (stage::releaseKeptWork). The work memory, a few hundred
// kilobytes to a few megabytes of tables and rows whose sizes follow the
// frames', stays from one instance to the next: a host that makes an
// instance for every frame (MLT) would otherwise take its blocks from the C
// library's heap and give them back at every frame, and any small block the
// host kept from that frame could land in a hole they left, so that the
// heap grew by a block a frame.
void releaseUnloadMemory();

}  // namespace qv
