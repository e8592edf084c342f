// obj_dialog_skrip: the violinist on deck. Three questions, three paths;
// every one ends on next_node -1.
#include "game/Wendrake_Dialogue.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {
// Supplies a talk with two points of choice as one flat list of nodes, built in Create. Lines
// follow one another by position in the list, while choices jump by nextNode, so each path is a
// run of neighbouring nodes closed by -1. Inserting a node shifts the positions after it, and the
// jumps to them must follow.
constexpr int32_t kHero = 9, kViolinist = 11; // portraits
} // namespace

#define SKRIP_NAME(n) WENDRAKE_LITERAL_NAME(n, WENDRAKE_SKRIP_OWNER),
#define SKRIP_CONSTRUCTOR(n) dialogue::LiteralConstructor<SkripTree, n>,
// Names and constructors expand the same list, so their entries stay in the same order.
const char* const SkripTree::kNames[] = {WENDRAKE_SKRIP_LITERALS(SKRIP_NAME)};
const CompiledScriptFunction SkripTree::kConstructors[] = {WENDRAKE_SKRIP_LITERALS(SKRIP_CONSTRUCTOR)};
#undef SKRIP_NAME
#undef SKRIP_CONSTRUCTOR

const dialogue::Literal SkripTree::kLiterals[] = {
    /* 46 */ {.text = "Улыбающийся скрипач играет на палубе печальную мелодию."},
    /* 47 */ {.text = "Герой подходит к музыканту.", .sprite = kHero, .choices = {48, 49, 50}},
    /* 48 */ {.text = "Сыграй что-нибудь весёлое!", .nextNode = 2},
    /* 49 */ {.text = "Что ждёт нас на острове?", .nextNode = 7},
    /* 50 */ {.text = "Ты всегда такой разговорчивый?", .nextNode = 12},
    /* 51 */ {.text = "Скрипач смотрит с недоумением.", .sprite = kViolinist},
    /* 52 */ {.text = "Веселье? В таком-то плавании?", .sprite = kViolinist},
    /* 53 */ {.text = "Ладно, так и быть, сыграю.", .sprite = kViolinist},
    /* 54 */ {.text = "Он играет праздничный мотив в похоронном миноре.", .sprite = kViolinist},
    /* 55 */ {.text = "Ну как, прибавилось надежды?", .sprite = kViolinist, .choices = {56, 57}},
    /* 56 */ {.text = "Прости, что спросил.", .nextNode = -1},
    /* 57 */ {.text = "Да ты безумец!", .nextNode = 17},
    /* 58 */ {.text = "Скрипач переводит взгляд на берег.", .sprite = kViolinist},
    /* 59 */ {.text = "Проклятие, чудовища и паранойя.", .sprite = kViolinist},
    /* 60 */ {.text = "И, весьма вероятно, могила.", .sprite = kViolinist},
    /* 61 */ {.text = "Спасибо. Очень ободряет.", .sprite = kHero},
    /* 62 */ {.text = "Рад испортить настроение.", .sprite = kViolinist, .nextNode = -1},
    /* 63 */ {.text = "Он отвечает в такт своей игре."},
    /* 64 */ {.text = "Я предпочитаю говорить с морем музыкой.", .sprite = kViolinist},
    /* 65 */ {.text = "А ты выглядишь так, будто тебя затащили на борт силой.", .sprite = kViolinist},
    /* 66 */ {.text = "Я прикидываю наши шансы выжить.", .sprite = kHero},
    /* 67 */ {.text = "Они равны нулю, так что наслаждайся поездкой.", .sprite = kViolinist, .nextNode = -1},
    /* 68 */ {.text = "Скрипач ухмыляется и подмигивает.", .sprite = kViolinist, .nextNode = -1},
};

void Skrip_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_skrip_Create_0", 1);
    Call(self, other, fn::event_inherited);
    Value nodes = Array({});
    // Choices 48, 49, 50, 56 and 57 are left out, since literals 47 and 55 carry them. The jumps
    // count positions in this list, not literal numbers: 2 is literal 51, 7 is 58, 12 is 63 and 17
    // is 68. Literal 67 stands just before 68, so without its -1 the third path would run on into
    // the answer to choice 57.
    for (int32_t literal : {46, 47, 51, 52, 53, 54, 55, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68})
        Call(self, other, fn::array_push, {nodes, dialogue::New<SkripTree>(literal, self, other)});
    Set(self, var::my_dialogue_data, nodes);
}

} // namespace wendrake
