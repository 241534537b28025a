// Transfer sockets for libcurl handles, made close-on-exec.
//
// libcurl opens its sockets inheritable; a program we start (the web engine's helper processes)
// would then hold our connections: one we close stays open to the server, and the program can
// talk on our sessions. Any thread; set on a handle before its transfer.
#pragma once

#include <curl/curl.h>

namespace http {

void OpenSocketsCloseOnExec(CURL* curl);

}  // namespace http
