// The lexer: turns a chunk's bytes into tokens for the parser. A LexState
// lives on the parser's stack for one compilation, on the thread of its state.
#pragma once

#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaZio.h"

constexpr int FIRST_RESERVED = 257;

enum RESERVED {
	TK_AND = FIRST_RESERVED,
	TK_BREAK,
	TK_DO,
	TK_ELSE,
	TK_ELSEIF,
	TK_END,
	TK_FALSE,
	TK_FOR,
	TK_FUNCTION,
	TK_IF,
	TK_IN,
	TK_LOCAL,
	TK_NIL,
	TK_NOT,
	TK_OR,
	TK_REPEAT,
	TK_RETURN,
	TK_THEN,
	TK_TRUE,
	TK_UNTIL,
	TK_WHILE,
	TK_CONCAT,
	TK_DOTS,
	TK_EQ,
	TK_GE,
	TK_LE,
	TK_NE,
	TK_NUMBER,
	TK_NAME,
	TK_STRING,
	TK_EOS
};

constexpr int NUM_RESERVED = TK_WHILE - FIRST_RESERVED + 1;

union SemInfo {
	lua_Number r;
	TString* ts;
};

struct Token {
	int token;
	SemInfo seminfo;
};

struct FuncState;

struct LexState {
	int current;
	int linenumber;
	int lastline;
	Token t;
	Token lookahead;
	FuncState* fs;
	lua_State* L;
	ZIO* z;
	Mbuffer* buff;
	TString* source;
	char decpoint;
};

extern const char* const luaX_tokens[];

void luaX_init(lua_State* L);
void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, TString* source);
TString* luaX_newstring(LexState* ls, const char* str, size_t l);
void luaX_next(LexState* ls);
void luaX_lookahead(LexState* ls);
[[noreturn]] void luaX_lexerror(LexState* ls, const char* msg, int token);
[[noreturn]] void luaX_syntaxerror(LexState* ls, const char* s);
const char* luaX_token2str(LexState* ls, int token);
