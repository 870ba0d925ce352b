// Reads a vCard file as Thunderbird's parser does (ical.js's ICAL.parse and ICAL.Component) and
// prints one JSON line a card with what it gives for the fields kovirda-data writes.
//   node ical_read_vcards.mjs FILE.vcf
import { readFileSync } from "node:fs";
import ICAL from "ical.js";

const text = readFileSync(process.argv[2], "utf8");
let parsed = ICAL.parse(text);
// One card parses to a component, several to a list of them.
if (typeof parsed[0] === "string") parsed = [parsed];
for (const jcard of parsed) {
  const card = new ICAL.Component(jcard);
  const value = (name) => {
    const prop = card.getFirstProperty(name);
    return prop === null ? null : prop.getFirstValue();
  };
  console.log(JSON.stringify({
    version: value("version"), fn: value("fn"), n: value("n"), tel: value("tel"),
    adr: value("adr"), uid: value("uid"),
  }));
}
