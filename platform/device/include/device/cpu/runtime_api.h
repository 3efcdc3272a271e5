/*
 * Declares a C-linkage set of runtime calls for devices, memory, textures and errors, then adds
 * C++ templates that map an element type to its channel descriptor. Calls return a cudaError_t and
 * hand results back through pointer arguments, except for the channel descriptor builder and the
 * two error text lookups. A texture is built in order: a descriptor, an array or linear memory
 * holding the texels, then a texture object whose handle is passed to a kernel as an argument. The
 * kernel-side headers build on these declarations and on the export macro defined here.
 */
#pragma once
// The CUDA runtime API of the cpu back-end: the same names, signatures and
// behaviour as the CUDA runtime for the calls the project makes. Device
// memory is host memory owned by one virtual device; kernels run on the CPU
// (see launch.h). The controls that tests use live in control.h.
#include "device/cpu/types.h"

// Keeps a symbol exported even when a module is built with hidden visibility. The thread-index
// variables and the launch entry point carry it too, since kernels in other modules must bind to
// the runtime's one definition of each.
#define QV_CUDART_API __attribute__((visibility("default")))

extern "C" {
// Devices
QV_CUDART_API cudaError_t cudaGetDeviceCount(int* count);
// The current device is a per-host-thread setting, so a new thread has to select its own before it
// allocates or launches.
QV_CUDART_API cudaError_t cudaSetDevice(int device);
QV_CUDART_API cudaError_t cudaGetDevice(int* device);
QV_CUDART_API cudaError_t cudaGetDeviceProperties(struct cudaDeviceProp* prop, int device);
QV_CUDART_API cudaError_t cudaDeviceGetAttribute(int* value, enum cudaDeviceAttr attr, int device);
QV_CUDART_API cudaError_t cudaDeviceGetPCIBusId(char* pciBusId, int len, int device);
// In deferred mode a launch may only have been queued when it returns, so host code synchronises
// before it relies on a kernel's output.
QV_CUDART_API cudaError_t cudaDeviceSynchronize(void);
QV_CUDART_API cudaError_t cudaDeviceReset(void);
QV_CUDART_API cudaError_t cudaMemGetInfo(size_t* free, size_t* total);
QV_CUDART_API cudaError_t cudaDriverGetVersion(int* driverVersion);
QV_CUDART_API cudaError_t cudaRuntimeGetVersion(int* runtimeVersion);
QV_CUDART_API cudaError_t cudaStreamSynchronize(cudaStream_t stream);

// Memory pools. A device's default pool holds its freed device memory and
// arrays, the host's (location cudaMemLocationTypeHost, pinned) its freed
// page-locked memory, until trimmed (see control.h).
QV_CUDART_API cudaError_t cudaDeviceGetDefaultMemPool(cudaMemPool_t* memPool, int device);
QV_CUDART_API cudaError_t cudaMemGetDefaultMemPool(cudaMemPool_t* memPool, struct cudaMemLocation* location,
                                                   enum cudaMemAllocationType type);
QV_CUDART_API cudaError_t cudaMemPoolTrimTo(cudaMemPool_t memPool, size_t minBytesToKeep);

// Peers
QV_CUDART_API cudaError_t cudaDeviceCanAccessPeer(int* canAccessPeer, int device, int peerDevice);
// Access is granted one way, from the current device to the peer; the opposite direction needs its
// own call with the other device current.
QV_CUDART_API cudaError_t cudaDeviceEnablePeerAccess(int peerDevice, unsigned int flags);
QV_CUDART_API cudaError_t cudaDeviceDisablePeerAccess(int peerDevice);

// Memory
QV_CUDART_API cudaError_t cudaMalloc(void** devPtr, size_t size);
QV_CUDART_API cudaError_t cudaFree(void* devPtr);
QV_CUDART_API cudaError_t cudaMallocHost(void** ptr, size_t size);
QV_CUDART_API cudaError_t cudaHostAlloc(void** ptr, size_t size, unsigned int flags);
QV_CUDART_API cudaError_t cudaFreeHost(void* ptr);
// Fills bytes, not elements: value 1 over 4-byte integers leaves 0x01010101 (16843009) in each, so
// only byte-uniform patterns such as 0 or -1 carry over to wider types.
QV_CUDART_API cudaError_t cudaMemset(void* devPtr, int value, size_t count);
QV_CUDART_API cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind);
// Both buffers have to stay valid until the stream has been synchronised, as the copy may still be
// pending on return.
QV_CUDART_API cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind,
                                          cudaStream_t stream);
// Pitches and width are in bytes, height in rows. For rows of 100 floats at a pitch of 512, width
// is 400 and row 3 starts at byte 1536.
QV_CUDART_API cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                                       size_t height, enum cudaMemcpyKind kind);
QV_CUDART_API cudaError_t cudaMemcpyPeer(void* dst, int dstDevice, const void* src, int srcDevice, size_t count);

// Arrays and textures
QV_CUDART_API struct cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w,
                                                                 enum cudaChannelFormatKind f);
QV_CUDART_API cudaError_t cudaMallocArray(cudaArray_t* array, const struct cudaChannelFormatDesc* desc,
                                          size_t width, size_t height, unsigned int flags);
QV_CUDART_API cudaError_t cudaFreeArray(cudaArray_t array);
// wOffset and width count bytes while hOffset and height count rows, so a float column index must
// be multiplied by 4.
QV_CUDART_API cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                              size_t spitch, size_t width, size_t height,
                                              enum cudaMemcpyKind kind);
QV_CUDART_API cudaError_t cudaMemcpyToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                            size_t count, enum cudaMemcpyKind kind);
// The handle is read as a pointer to a TextureHead by the direct reads in kernel.h, so the head's
// layout is shared between the runtime and every compiled kernel.
QV_CUDART_API cudaError_t cudaCreateTextureObject(cudaTextureObject_t* pTexObject,
                                                  const struct cudaResourceDesc* pResDesc,
                                                  const struct cudaTextureDesc* pTexDesc,
                                                  const struct cudaResourceViewDesc* pResViewDesc);
QV_CUDART_API cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject);

// Errors
QV_CUDART_API cudaError_t cudaGetLastError(void);
// Leaves the pending error in place, whereas cudaGetLastError returns it and resets it to
// cudaSuccess; prepareDeviceSum uses the latter to clear the state before throwing.
QV_CUDART_API cudaError_t cudaPeekAtLastError(void);
QV_CUDART_API const char* cudaGetErrorName(cudaError_t error);
QV_CUDART_API const char* cudaGetErrorString(cudaError_t error);
}

// Channel descriptors for element types, as the CUDA runtime's template.
template <typename T>
struct cudaChannelFormatDescFor;
// The four numbers are bits per channel, and 0 marks an absent channel: one 32-bit channel makes a
// 4-byte texel.
template <> struct cudaChannelFormatDescFor<float> { static cudaChannelFormatDesc get() { return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat); } };
template <> struct cudaChannelFormatDescFor<float2> { static cudaChannelFormatDesc get() { return cudaCreateChannelDesc(32, 32, 0, 0, cudaChannelFormatKindFloat); } };
template <> struct cudaChannelFormatDescFor<float4> { static cudaChannelFormatDesc get() { return cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat); } };
template <> struct cudaChannelFormatDescFor<int> { static cudaChannelFormatDesc get() { return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindSigned); } };
template <> struct cudaChannelFormatDescFor<unsigned int> { static cudaChannelFormatDesc get() { return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindUnsigned); } };
template <> struct cudaChannelFormatDescFor<unsigned char> { static cudaChannelFormatDesc get() { return cudaCreateChannelDesc(8, 0, 0, 0, cudaChannelFormatKindUnsigned); } };
// Four 8-bit channels also total 4 bytes, the same texel size as float, so the channel split and
// kind are what tell the two apart.
template <> struct cudaChannelFormatDescFor<uchar4> { static cudaChannelFormatDesc get() { return cudaCreateChannelDesc(8, 8, 8, 8, cudaChannelFormatKindUnsigned); } };

// Overloads the five-argument C function by taking no arguments, so the element type must be given
// explicitly, as in cudaCreateChannelDesc<float4>().
template <typename T>
inline cudaChannelFormatDesc cudaCreateChannelDesc() {
  // The primary template is declared but not defined, so an element type without a specialisation
  // above fails to compile here. The specialised types match those kernel.h declares fetches for;
  // a new one needs both.
  return cudaChannelFormatDescFor<T>::get();
}
