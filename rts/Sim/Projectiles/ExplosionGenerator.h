// The explosion generators: the visual effect of each explosion, chosen by the
// generator id a weapon's "explosionGenerator" tag names (0: the standard
// generator), run through `explGenHandler`, and the projectile classes they can
// spawn, as the command-line listing prints them (a JSON object by class name).
// Custom generators compile the member texts of their definitions once into
// byte programs (ExplosionCode.cpp) that write each new effect object's members.
// The handler does not load definitions yet: no generator spawns anything and
// the listing is empty. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CUnit;
struct ExplosionHitObject;
struct SExpGenSpawnableMemberInfo;

class CCustomExplosionGenerator {
public:
	/// The op values of a compiled member program; each is followed by its operand bytes.
	enum : std::uint8_t {
		OpEnd = 0,
		OpStoreInt = 1,
		OpStoreFloat = 2,
		OpAdd = 4,
		OpRandom = 5,
		OpDamage = 6,
		OpIndex = 7,
		OpLoadPointer = 8,
		OpStorePointer = 9,
		OpDirection = 10,
		OpModulo = 11,
		OpFloorStep = 12,
		OpSine = 13,
		OpSave = 14,
		OpMulSaved = 15,
		OpAddSaved = 16,
		OpPower = 17,
		OpPowSaved = 18,
	};

	/// One spawn entry of a definition: objects of one class, their count, conditions and program.
	struct ProjectileSpawnInfo {
		int spawnableID = -1;
		std::uint32_t count = 0;
		std::uint32_t flags = 0;
		std::vector<char> code;
	};

	/// Appends the compiled code of one member text; throws content_error for a
	/// misused "dir" or an element size the language cannot store.
	static void ParseExplosionCode(ProjectileSpawnInfo* spawnInfo, const std::string& text,
	                               SExpGenSpawnableMemberInfo& memberInfo, std::string& code);
	/// Runs a program ended by OpEnd over the object at instance.
	static void ExecuteExplosionCode(const char* code, float damage, char* instance, int spawnIndex, const float3& dir);

	/// True when the listing was written.
	static bool OutputProjectileClassInfo() { return std::puts("{}") >= 0; }
};

class CExplosionGeneratorHandler {
public:
	/// Runs the generator's effect at pos; false when it spawned nothing.
	bool GenExplosion(unsigned generatorID, const float3& pos, const float3& dir, float damage, float radius,
	                  float effectScale, CUnit* owner, const ExplosionHitObject& hitObject, bool withMutex)
	{
		(void)radius, (void)effectScale, (void)owner, (void)hitObject, (void)withMutex;
		if (observer != nullptr)
			observer(generatorID, pos, dir, damage);
		return false;
	}

	/// Until generators spawn effects, tests see the calls through this.
	using Observer = void (*)(unsigned generatorID, const float3& pos, const float3& dir, float damage);
	Observer observer = nullptr;
};

inline CExplosionGeneratorHandler explGenHandler;
