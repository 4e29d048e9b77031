// The log level scale: plain integers so that run-time levels (Lua, AI
// plug-ins) can fall between the named ones. Usable from C and C++.
#pragma once

#define LOG_LEVEL_DEBUG 20
#define LOG_LEVEL_INFO 30
#define LOG_LEVEL_NOTICE 35
#define LOG_LEVEL_DEPRECATED 37
#define LOG_LEVEL_WARNING 40
#define LOG_LEVEL_ERROR 50
#define LOG_LEVEL_FATAL 60

/// Call sites with a fixed level below this are compiled out.
#define LOG_LEVEL_STATIC_MIN LOG_LEVEL_INFO

#define L_DEBUG LOG_LEVEL_DEBUG
#define L_INFO LOG_LEVEL_INFO
#define L_NOTICE LOG_LEVEL_NOTICE
#define L_DEPRECATED LOG_LEVEL_DEPRECATED
#define L_WARNING LOG_LEVEL_WARNING
#define L_ERROR LOG_LEVEL_ERROR
#define L_FATAL LOG_LEVEL_FATAL
