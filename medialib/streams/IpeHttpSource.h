// The HTTP kind of the handle functions: "http:" and "https:" paths read
// with byte-range requests through libcurl. Two easy handles per URL (one
// for reads, one for length queries) are shared by every handle open on
// that URL; one process-wide lock serialises all HTTP requests.
#pragma once

#include <chrono>
#include <cstdint>

#include "streams/IpeFileHandle.h"

// Null when a request fails, the server answers with an error status or
// gives no length.
IpeFileHandle* OpenHttpFile(const char16_t* url);
int64_t HttpFileLength(IpeFileHandle* handle);
// False when the server does not answer with the asked range or sends
// fewer bytes than it announced.
bool ReadHttpFile(IpeFileHandle* handle, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered);
// Removes the URL's shared pair from the table; destroys the handle.
bool CloseHttpFile(IpeFileHandle* handle);

// Every request ends within this time (30 s unless a test sets another);
// a server that stops sending fails the request.
std::chrono::milliseconds IpeHttpRequestDeadline();
void IpeHttpSetRequestDeadline(std::chrono::milliseconds deadline);
// Header requests sent so far (tests count them).
uint64_t IpeHttpHeaderRequests();
