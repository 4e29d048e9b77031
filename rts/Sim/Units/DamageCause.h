// The causes of damage and death that no weapon deals: negative stand-ins for a
// weapon definition id, the same values Lua's "envDamageTypes" table offers.
// Constants only.
#pragma once

namespace DamageCause {
constexpr int Debris = -1;
/// The two collision causes skip flanking, armour, the last attacker and experience.
constexpr int GroundCollision = -2;
constexpr int ObjectCollision = -3;
constexpr int Fire = -4;
constexpr int Water = -5;
constexpr int Killed = -6;
constexpr int Crushed = -7;
constexpr int AircraftCrashed = -8;
constexpr int SetNegativeHealth = -9;
constexpr int SelfD = -10;
constexpr int KilledByCheat = -11;
constexpr int Reclaimed = -12;
constexpr int OutOfBounds = -13;
constexpr int TransportKilled = -14;
constexpr int FactoryKilled = -15;
constexpr int FactoryCancel = -16;
constexpr int UnitScript = -17;
constexpr int Kamikaze = -18;
constexpr int ConstructionDecay = -19;
constexpr int TurnedIntoFeature = -20;
constexpr int KilledByLua = -21;

constexpr bool IsCollision(int cause)
{
	return cause == GroundCollision || cause == ObjectCollision;
}
} // namespace DamageCause
