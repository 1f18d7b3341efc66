/**
 * Builds a long text from many short pieces. Pieces are joined in small
 * batches: neither one huge array nor one deep chain of concatenations is
 * kept alive while the text grows, which is what makes long outputs cheap.
 */
export class TextBuilder {
  private batch: string[] = [];
  private readonly done: string[] = [];
  length = 0;

  add(piece: string): void {
    this.batch.push(piece);
    this.length += piece.length;
    if (this.batch.length === 1024) {
      this.done.push(this.batch.join(''));
      this.batch = [];
    }
  }

  toString(): string {
    return this.done.join('') + this.batch.join('');
  }
}

const NONE = new Int32Array(0);

/**
 * A growable list of integers: typed, so that long lists stay cheap to grow,
 * and without storage until the first value, since most lists stay empty.
 */
export class IntList {
  data = NONE;
  length = 0;

  push(value: number): void {
    if (this.length === this.data.length) {
      const grown = new Int32Array(Math.max(16, this.data.length * 2));
      grown.set(this.data);
      this.data = grown;
    }
    this.data[this.length++] = value;
  }
}
