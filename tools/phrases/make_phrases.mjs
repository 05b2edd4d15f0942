// Writes the phrase models of the Chinese and Japanese language files into the resources
// (phrases_ja.json, phrases_zh_s.json, phrases_zh_t.json: the BudouX models, Apache-2.0),
// and the phrases BudouX itself finds in every text of those files, which the tests hold
// the game's own reading of the models to.
//   node make_phrases.mjs RESOURCES TESTDATA
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Parser, jaModel as ja, zhHansModel as zhHans, zhHantModel as zhHant} from 'budoux';

const [resources, testdata] = process.argv.slice(2);
if (!resources || !testdata) {
  console.error('usage: node make_phrases.mjs RESOURCES TESTDATA');
  process.exit(2);
}
const languages = [['ja', ja], ['zh_s', zhHans], ['zh_t', zhHant]];
const reference = {};
for (const [lang, model] of languages) {
  writeFileSync(join(resources, `phrases_${lang}.json`), JSON.stringify(model) + '\n');
  const parser = new Parser(model);
  const text = readFileSync(join(resources, `lang_${lang}.json`), 'utf8');
  const texts = JSON.parse(text.slice(0, text.indexOf('}') + 1));
  const phrases = {};
  for (const key of Object.keys(texts).sort()) phrases[key] = parser.parse(texts[key]);
  reference[lang] = phrases;
}
writeFileSync(join(testdata, 'phrases_reference.json'), JSON.stringify(reference, null, 1) + '\n');
