/*
 * Checks that a text is given the code of the language it is mainly written in. The table runs
 * from Latin-script languages told apart by their common words, through languages with scripts of
 * their own, to texts with too little evidence, where the answer must be "en".
 */
#include "platform/language/DominantLanguage.h"

#include <gtest/gtest.h>

TEST(DominantLanguageTest, TheScriptOrTheCommonWordsNameTheLanguage) {
  // Russian and Ukrainian share a script, as Chinese and Japanese share characters, so script
  // alone cannot settle those rows. The accents in "Café déjà vu" are not enough to name a
  // language, and an empty text must give an answer too.
  const std::pair<const char*, const char*> cases[] = {
      {"The function returns the sum of the elements, and it is used by most of the examples.", "en"},
      {"Die Funktion gibt die Summe der Elemente zurück und wird in den meisten Beispielen verwendet.", "de"},
      {"La fonction renvoie la somme des éléments et elle est utilisée dans la plupart des exemples.", "fr"},
      {"La función devuelve la suma de los elementos y se usa en la mayoría de los ejemplos.", "es"},
      {"La funzione restituisce la somma degli elementi e si usa nella maggior parte degli esempi.", "it"},
      {"A função devolve a soma dos elementos e é usada na maioria dos exemplos.", "pt"},
      {"De functie geeft de som van de elementen terug en wordt in de meeste voorbeelden gebruikt.", "nl"},
      {"Funktionen returnerar summan av elementen och den används i de flesta exemplen.", "sv"},
      {"Funkcja zwraca sumę elementów i jest używana w większości przykładów, ale nie we wszystkich.", "pl"},
      {"Функция возвращает сумму элементов и используется в большинстве примеров.", "ru"},
      {"Функція повертає суму елементів і використовується в більшості прикладів.", "uk"},
      {"Η συνάρτηση επιστρέφει το άθροισμα των στοιχείων.", "el"},
      {"函数返回元素的总和，并在大多数示例中使用。", "zh"},
      {"関数は要素の合計を返し、ほとんどの例で使われます。", "ja"},
      {"함수는 요소의 합계를 반환합니다.", "ko"},
      {"تعيد الدالة مجموع العناصر.", "ar"},
      // No clear sign of another language: English.
      {"Café déjà vu", "en"},
      {"Johannes Zarl, Michael Zeising, Federico Zenith and Claudius Zingerli helped.", "en"},
      {"Preface . . . . . . 1", "en"},
      {"1.2.1 7 41", "en"},
      {"", "en"},
      // An English page that quotes a little French stays English.
      {"The motto of the project, la vie est belle, appears on the first page of the manual and in the preface.", "en"},
  };
  for (const auto& [text, language] : cases) {
    // The literals hold UTF-8 bytes, so they are decoded explicitly; the text is printed on
    // failure because the rows have no names.
    EXPECT_EQ(DominantLanguage::guess(QString::fromUtf8(text)), language) << text;
  }
}
