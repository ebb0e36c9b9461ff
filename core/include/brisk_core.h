/* Public C interface of brisk_core.
 * The arwks_* functions are the session interface the application binds by name;
 * the arwk_* functions are the inner engine interface used by the session layer.
 * All texts are UTF-8 JSON. Every text or buffer returned by an arwks_* function
 * is released with arwks_free; engine reply texts belong to the engine. */
#ifndef BRISK_CORE_H
#define BRISK_CORE_H

#include <stdint.h>

#if defined(ARWK_BUILDING_CORE)
#define ARWK_EXPORT __attribute__((visibility("default")))
#else
#define ARWK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Inner engine interface. */
typedef struct ArwkEngine ArwkEngine;

ARWK_EXPORT const char* arwk_abi_info(void);
ARWK_EXPORT ArwkEngine* arwk_create(void);
ARWK_EXPORT const char* arwk_call(ArwkEngine* engine, const char* request);
ARWK_EXPORT int arwk_copy(ArwkEngine* engine, int camera, int which, uint8_t* dst, uint64_t size);
ARWK_EXPORT void arwk_destroy(ArwkEngine* engine);
ARWK_EXPORT int arwk_direct_mask(const uint8_t* before, const uint8_t* after, uint8_t* out_mask,
                                 int width, int height, int before_stride, int after_stride);

/* Session interface. */
typedef struct ArwkSession ArwkSession;

ARWK_EXPORT char* arwks_info(void);
ARWK_EXPORT char* arwks_list_cameras(void);
ARWK_EXPORT ArwkSession* arwks_create(void);
ARWK_EXPORT void arwks_destroy(ArwkSession* session);
ARWK_EXPORT char* arwks_camera(ArwkSession* session, const char* request);
ARWK_EXPORT void arwks_command(ArwkSession* session, const char* command);
ARWK_EXPORT char* arwks_poll(ArwkSession* session);
ARWK_EXPORT int arwks_preview(ArwkSession* session, const char* request, uint8_t* pixels,
                              uint64_t capacity, uint32_t* out_width, uint32_t* out_height,
                              uint64_t* out_frame_number);
ARWK_EXPORT uint8_t* arwks_jpeg(ArwkSession* session, const char* request, uint64_t* out_length);
ARWK_EXPORT double arwks_frame_age_ms(ArwkSession* session);
ARWK_EXPORT void arwks_free(void* pointer);

#ifdef __cplusplus
}
#endif

#endif
